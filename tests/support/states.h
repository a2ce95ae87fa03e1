#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu::testing {

// A state with something in every field that a failed command could disturb:
// a history with a step to redo, a moved picture, a text and a scaled stamp,
// a gesture under way, and the canvas drawn.
EditorState busy_state(const Callbacks& ui);

}  // namespace ostrelu::testing
