#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

void apply_blur(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, gaussian_blurred(*s.img_display));
}

void apply_sharpen(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, sharpened(*s.img_display));
}

void apply_grayscale(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, grayscale(*s.img_display));
}

void apply_sepia(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    commit_edit(s, ui, sepia(*s.img_display));
}

}  // namespace ostrelu
