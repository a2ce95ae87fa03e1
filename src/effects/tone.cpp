#include <cmath>

#include "document/history.h"
#include "document/view.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"

namespace ostrelu {

namespace {

// Sliders always start again from the base picture, which they leave as it is,
// so moving them back and forth never drifts.
void adjust(EditorState& s, const Callbacks& ui, Reference reference, double factor) {
    // A slider only ever reports a number; anything else is not a value to apply.
    if (!s.base_picture || !std::isfinite(factor)) return;
    const Shown made = enhanced_shown(*s.base_picture, reference, factor, s.display_scale);
    commit_from_base(s, ui, made.picture, made.display, [reference, factor](const Picture& base) {
        return enhanced(base, reference, factor);
    });
}

}  // namespace

void adjust_brightness(EditorState& s, const Callbacks& ui, double factor) {
    adjust(s, ui, Reference::black, factor);
}

void adjust_contrast(EditorState& s, const Callbacks& ui, double factor) {
    adjust(s, ui, Reference::mean_gray, factor);
}

void adjust_colour(EditorState& s, const Callbacks& ui, double factor) {
    adjust(s, ui, Reference::grayscale, factor);
}

}  // namespace ostrelu
