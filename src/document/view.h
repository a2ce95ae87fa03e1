#pragma once

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu {

// The size at which a picture is shown: reduced to fit MAX_DISPLAY_SIZE with its
// aspect ratio kept, never enlarged.
Size fit_size(Size picture, Size box = MAX_DISPLAY_SIZE);

// The size of a picture's display copy in device pixels, for a screen of
// `display_scale` device pixels per canvas pixel: the size the canvas shows it
// at (fit_size) times the scale, but never larger than the picture itself.
Size display_size(Size picture, double display_scale);

// The box a display copy is reduced to fit, for display_size.
Size display_box(Size picture, double display_scale);

// The working picture reduced to fit, ready for the canvas, at the screen's
// device pixels.
Picture make_display_copy(const Picture& picture, double display_scale = 1.0);

// The display copy held for the working picture, if it is that picture's at
// the screen's present scale; none otherwise.
const Picture* current_display_copy(const EditorState& s);

// Redraws the canvas from the state. The display copy is remade only when the
// working picture or the screen's scale changed since it was last made.
void update_canvas(EditorState& s, const Callbacks& ui);

// The canvas is shown on a screen of `display_scale` device pixels per canvas
// pixel (from start-up, and whenever the window moves to another screen).
// Redraws at once when that changes the display copy.
void set_display_scale(EditorState& s, const Callbacks& ui, double display_scale);

}  // namespace ostrelu
