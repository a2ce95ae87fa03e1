#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

// Each row of the effect and slider tables as a command of its own name, as
// the window's buttons and sliders run them.
namespace ostrelu::testing {

void rotate_left(EditorState& s, const Callbacks& ui);
void flip_horizontal(EditorState& s, const Callbacks& ui);
void apply_blur(EditorState& s, const Callbacks& ui);
void apply_sharpen(EditorState& s, const Callbacks& ui);
void apply_grayscale(EditorState& s, const Callbacks& ui);
void apply_sepia(EditorState& s, const Callbacks& ui);

void adjust_brightness(EditorState& s, const Callbacks& ui, double factor);
void adjust_contrast(EditorState& s, const Callbacks& ui, double factor);
void adjust_colour(EditorState& s, const Callbacks& ui, double factor);

}  // namespace ostrelu::testing
