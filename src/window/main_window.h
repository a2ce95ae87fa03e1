#pragma once

#include <QPoint>
#include <QRect>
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
// fit_canvas), so that every control shows at once. Where the system places
// the window as it is first shown, any part of it (frame included) that would
// lie off the screen's free area moves it onto that area (see keep_on_screen).
std::unique_ptr<QWidget> make_main_window(EditorState& s);

// Moves the shown window `window`, without resizing it, wholly onto its
// screen's free area where any part of it, frame included, lies off it.
void keep_on_screen(QWidget& window);

// Where the top-left corner of a window's frame `frame` goes so that the
// window lies wholly on `available`: where it is if it does; else moved as
// little as it takes. A frame wider or higher than the area keeps its left or
// top edge on the area's.
QPoint placed_on(const QRect& frame, const QRect& available);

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
