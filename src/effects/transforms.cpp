#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void rotate_left(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, quarter_turned_left(*s.working_picture));
}

void flip_horizontal(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, mirrored(*s.working_picture));
}

}  // namespace ostrelu
