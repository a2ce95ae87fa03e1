#pragma once

// For the window tests only (Qt): the canvas as the commands draw it.

#include <QImage>
#include <QRect>
#include <stdexcept>

#include "document/callbacks.h"
#include "window/canvas.h"

namespace ostrelu::testing {

// Callbacks whose drawing goes to `canvas`, as the main window's do.
inline Callbacks drawing_on(CanvasView& canvas) {
    Callbacks ui;
    ui.draw = [&canvas](const EditorState& s) { canvas.draw(s); };
    ui.display = &canvas.display();
    return ui;
}

// The display copy the canvas holds for the state's working picture.
inline const Picture& display_copy_of(CanvasView& canvas, const EditorState& s) {
    const Picture* copy =
        s.working_picture ? canvas.display().copy_of(*s.working_picture) : nullptr;
    if (!copy) throw std::logic_error("the canvas holds no display copy of the working picture");
    return *copy;
}

inline QSize size_of(const Picture& picture) {
    return {picture.width, picture.height};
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
