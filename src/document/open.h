#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// "開く": asks for a picture file and starts afresh on it.
void open_image(EditorState& s, const Callbacks& ui);

}  // namespace ostrelu
