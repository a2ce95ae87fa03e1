#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// The size at which a picture is shown: reduced to fit MAX_DISPLAY_SIZE with its
// aspect ratio kept, never enlarged.
Size fit_size(Size picture, Size box = MAX_DISPLAY_SIZE);

// The working picture reduced to fit, ready for the canvas.
Picture make_display_copy(const Picture& picture);

// Redraws the canvas from the state. The display copy is remade only when the
// working picture changed since it was last made.
void update_canvas(EditorState& s, const Callbacks& ui);

}  // namespace ostrelu
