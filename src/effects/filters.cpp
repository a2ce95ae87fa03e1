/*
 * Commits filtered versions of the working picture as edits. Each function gets the new picture
 * and its display copy from one call, then passes both to commit_edit with a function that can
 * make the picture again from a given input.
 */
#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void apply_blur(EditorState& s, const Callbacks& ui) {
    // Without a working picture nothing is committed.
    if (!s.working_picture) return;
    const Shown made = gaussian_blurred_shown(*s.working_picture, s.display_scale);
    commit_edit(s, ui, made.picture, made.display,
                [](const Picture& p) { return gaussian_blurred(p); });
}

void apply_sharpen(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Shown made = sharpened_shown(*s.working_picture, s.display_scale);
    commit_edit(s, ui, made.picture, made.display, [](const Picture& p) { return sharpened(p); });
}

void apply_grayscale(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Shown made = grayscale_shown(*s.working_picture, s.display_scale);
    // The lambda captures neither `s` nor `made`, so it can run after both are gone.
    commit_edit(s, ui, made.picture, made.display, [](const Picture& p) { return grayscale(p); });
}

void apply_sepia(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    const Shown made = sepia_shown(*s.working_picture, s.display_scale);
    commit_edit(s, ui, made.picture, made.display, [](const Picture& p) { return sepia(p); });
}

}  // namespace ostrelu
