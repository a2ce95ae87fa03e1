#pragma once

#include <QWidget>
#include <memory>

#include "document/editor_state.h"

namespace ostrelu {

// The main window "Ostrelu": the canvas, with its pointer bindings, above the
// control panel. Every control calls its command on `s`, which must outlive the
// window. Controls are named after the command they call ("open_image",
// "adjust_brightness", ...); the canvas is "canvas", the panel "frame".
std::unique_ptr<QWidget> make_main_window(EditorState& s);

}  // namespace ostrelu
