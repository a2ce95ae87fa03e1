#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "effects/effect_table.h"

namespace ostrelu {

// A one-click edit of the working picture, which becomes the base picture and a step.
void apply_effect(EditorState& s, const Callbacks& ui, const OneClickEffect& effect);

// A tone slider: the working picture becomes the base picture enhanced by `factor`.
void adjust_tone(EditorState& s, const Callbacks& ui, const ToneSlider& slider, double factor);

// Each row of the tables as a command of its own name.
void rotate_left(EditorState& s, const Callbacks& ui);
void flip_horizontal(EditorState& s, const Callbacks& ui);
void apply_blur(EditorState& s, const Callbacks& ui);
void apply_sharpen(EditorState& s, const Callbacks& ui);
void apply_grayscale(EditorState& s, const Callbacks& ui);
void apply_sepia(EditorState& s, const Callbacks& ui);

void adjust_brightness(EditorState& s, const Callbacks& ui, double factor);
void adjust_contrast(EditorState& s, const Callbacks& ui, double factor);
void adjust_colour(EditorState& s, const Callbacks& ui, double factor);

}  // namespace ostrelu
