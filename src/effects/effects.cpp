#include "effects/effects.h"

#include <cmath>

#include "document/history.h"
#include "document/view.h"

namespace ostrelu {

void apply_effect(EditorState& s, const Callbacks& ui, const OneClickEffect& effect) {
    if (!s.working_picture) return;
    const Picture& in = *s.working_picture;
    const auto remake = [pixels = effect.pixels](const Picture& p) { return pixels(p, 0); };
    // A display copy that follows from the one shown spares reading the new
    // picture again.
    if (const Picture* in_display = current_display_copy(s);
        in_display && effect.display_from_shown)
        if (std::optional<Picture> display =
                effect.display_from_shown(in, *in_display, s.display_scale)) {
            commit_edit(s, ui, effect.pixels(in, 0), *display, remake);
            return;
        }
    const Shown made = effect.shown(in, s.display_scale);
    commit_edit(s, ui, made.picture, made.display, remake);
}

// Sliders always start again from the base picture, which they leave as it is,
// so moving them back and forth never drifts.
void adjust_tone(EditorState& s, const Callbacks& ui, const ToneSlider& slider, double factor) {
    // A slider only ever reports a number; anything else is not a value to apply.
    if (!s.base_picture || !std::isfinite(factor)) return;
    const Reference reference = slider.reference;
    const Shown made = enhanced_shown(*s.base_picture, reference, factor, s.display_scale);
    commit_from_base(s, ui, made.picture, made.display, [reference, factor](const Picture& base) {
        return enhanced(base, reference, factor);
    });
}

void rotate_left(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("rotate_left"));
}

void flip_horizontal(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("flip_horizontal"));
}

void apply_blur(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("apply_blur"));
}

void apply_sharpen(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("apply_sharpen"));
}

void apply_grayscale(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("apply_grayscale"));
}

void apply_sepia(EditorState& s, const Callbacks& ui) {
    apply_effect(s, ui, one_click_effect("apply_sepia"));
}

void adjust_brightness(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_brightness"), factor);
}

void adjust_contrast(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_contrast"), factor);
}

void adjust_colour(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_colour"), factor);
}

}  // namespace ostrelu
