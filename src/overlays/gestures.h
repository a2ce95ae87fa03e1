#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// Left-button press, motion with the button held, and release on the canvas.
void on_click(EditorState& s, const Callbacks& ui, Point pointer, bool shift, bool control);
void on_drag(EditorState& s, const Callbacks& ui, Point pointer);
void on_release(EditorState& s, const Callbacks& ui);

}  // namespace ostrelu
