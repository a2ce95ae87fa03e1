#include "document/edits.h"

#include <cmath>

#include "document/history_commands.h"
#include "document/view.h"

namespace ostrelu {

void apply_effect(EditorState& s, const Callbacks& ui, const OneClickEffect& effect) {
    if (!s.working_picture) return;
    const Picture& in = *s.working_picture;
    const Picture* in_display = ui.display ? ui.display->copy_of(in) : nullptr;
    commit_edit(s, ui, make_picture(effect, in, display_fit(ui), in_display),
                [effect](const Picture& p) { return make_picture(effect, p); });
}

// Sliders always start again from the base picture, which they leave as it is,
// so moving them back and forth never drifts.
void adjust_tone(EditorState& s, const Callbacks& ui, const ToneSlider& slider, double factor) {
    // A slider only ever reports a number; anything else is not a value to apply.
    if (!s.base_picture || !std::isfinite(factor)) return;
    const Picture& base = *s.base_picture;
    const Reference reference = slider.reference;
    commit_from_base(
        s, ui,
        make_rows(base.width, base.height, display_fit(ui), tone_rows(base, reference, factor)),
        [reference, factor](const Picture& from) { return enhanced(from, reference, factor); });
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
