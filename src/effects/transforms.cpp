#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void rotate_left(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, quarter_turned_left(*s.img_display));
}

void flip_horizontal(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, mirrored(*s.img_display));
}

}  // namespace ostrelu
