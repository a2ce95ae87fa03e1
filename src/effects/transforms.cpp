/*
 * Turns or mirrors the working picture. Each edit makes the full picture and its form for the
 * display scale, then gives commit_edit both, with a function that repeats the edit on a given
 * picture.
 */
#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void rotate_left(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Shown made = quarter_turned_left_shown(*s.working_picture, s.display_scale);
    commit_edit(s, ui, made.picture, made.display,
                [](const Picture& p) { return quarter_turned_left(p); });
}

void flip_horizontal(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Shown made = mirrored_shown(*s.working_picture, s.display_scale);
    commit_edit(s, ui, made.picture, made.display, [](const Picture& p) { return mirrored(p); });
}

}  // namespace ostrelu
