#pragma once

// For the window tests only (Qt): the canvas as the commands draw it.

#include <QImage>
#include <QRect>

#include "document/callbacks.h"
#include "window/canvas.h"

namespace ostrelu::testing {

// Callbacks whose drawing goes to `canvas`, as the main window's do.
inline Callbacks drawing_on(CanvasView& canvas) {
    Callbacks ui;
    ui.draw = [&canvas](const EditorState& s) { canvas.draw(s); };
    return ui;
}

// What the canvas shows, one pixel per device pixel, alpha kept (a pixel left
// transparent shows as one).
inline QImage shown(CanvasView& canvas) {
    return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The bounding box of the pixels of exactly `colour`.
inline QRect ink_of(const QImage& image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace ostrelu::testing
