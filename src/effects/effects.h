#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// One-click edits of the working picture; each becomes the base picture and a step.
void rotate_left(EditorState& s, const Callbacks& ui);
void flip_horizontal(EditorState& s, const Callbacks& ui);
void apply_blur(EditorState& s, const Callbacks& ui);
void apply_sharpen(EditorState& s, const Callbacks& ui);
void apply_grayscale(EditorState& s, const Callbacks& ui);
void apply_sepia(EditorState& s, const Callbacks& ui);

// Tone sliders: the working picture becomes the base picture enhanced by `factor`.
void adjust_brightness(EditorState& s, const Callbacks& ui, double factor);
void adjust_contrast(EditorState& s, const Callbacks& ui, double factor);
void adjust_colour(EditorState& s, const Callbacks& ui, double factor);

}  // namespace ostrelu
