/*
 * Gives table rows a function each: a fixed string key finds the row, which goes to the shared
 * apply_effect or adjust_tone with the caller's state and callbacks. The key is plain text, so the
 * compiler does not notice one that no longer matches its table. Nothing is kept here between
 * calls.
 */
#include "support/named_commands.h"

#include "document/edits.h"
#include "effects/effect_table.h"

namespace ostrelu::testing {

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

// The factor is handed on as given; no range is checked or clamped at this level.
void adjust_brightness(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_brightness"), factor);
}

void adjust_contrast(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_contrast"), factor);
}

void adjust_colour(EditorState& s, const Callbacks& ui, double factor) {
    adjust_tone(s, ui, tone_slider("adjust_colour"), factor);
}

}  // namespace ostrelu::testing
