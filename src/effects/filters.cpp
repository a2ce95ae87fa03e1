#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void apply_blur(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, gaussian_blurred(*s.working_picture));
}

void apply_sharpen(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, sharpened(*s.working_picture));
}

void apply_grayscale(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, grayscale(*s.working_picture));
}

void apply_sepia(EditorState& s, const Callbacks& ui) {
    if (!s.working_picture) return;
    commit_edit(s, ui, sepia(*s.working_picture));
}

}  // namespace ostrelu
