#pragma once

#include <QWidget>

#include "document/callbacks.h"
#include "window/canvas.h"

namespace ostrelu {

// The real modal dialogs, owned by `parent`, and `canvas` as the redraw.
Callbacks make_callbacks(QWidget* parent, CanvasView* canvas);

}  // namespace ostrelu
