#pragma once

#include <QSize>
#include <QWidget>
#include <memory>

#include "document/editor_state.h"

namespace ostrelu {

// The main window "Ostrelu": the canvas, with its pointer bindings, above the
// control panel. Every control calls its command on `s`, which must outlive the
// window. Controls are named after the command they call ("open_image",
// "adjust_brightness", ...); the canvas is "canvas", the panel "frame".
//
// On a screen too low for the whole window the canvas is drawn smaller (see
// fit_canvas), so that every control shows at once.
std::unique_ptr<QWidget> make_main_window(EditorState& s);

// The size at which the canvas is drawn in a window opened on a screen with
// `available_height` pixels free (below its task bar), in a frame (title bar
// and borders) `frame_height` high, with a control panel `panel_height` high
// under the canvas. The canvas's own 800 × 600 where the whole window fits;
// else the largest size of exactly its shape (a multiple of 4 × 3) with which
// it fits, down to the size with which it fits 650 free pixels: on a lower
// screen the canvas is drawn no smaller and the page scrolls. The width plays
// no part: the control panel is wider than the canvas and never shrinks.
QSize fit_canvas(int available_height, int frame_height, int panel_height);

}  // namespace ostrelu
