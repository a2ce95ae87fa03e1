#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "document/editor_state.h"
#include "document/view.h"
#include "picture/picture.h"
#include "picture/text_render.h"

namespace ostrelu {

// The canvas colour "gray".
inline constexpr QRgb CANVAS_BACKGROUND = 0xffbebebe;

// A picture item, top-left at `at`. `image` is the premultiplied form Qt paints
// fastest; `picture` keeps the pixels it was made from alive, so that their
// address identifies them when the next redraw asks whether it can reuse `image`.
struct CanvasPicture {
    Picture picture;
    QImage image;
    QPoint at;
    // In canvas pixels. A display copy made for a high-DPI screen holds more
    // pixels than that, one for each of the screen's.
    QSize size;
};

// A text item: the text's ink as flattening draws it, centred on the
// overlay's position, as a picture item. It keeps what it was drawn from, so
// that a redraw that changes nothing about it (a drag of another overlay, or
// of a text drawn whole) asks the renderer nothing and reuses the picture.
struct CanvasText {
    struct Source {
        std::string text;
        std::string font_file;
        int pixel_size = 0;  // device pixels
        Rgba colour;
        double device_scale = 1;  // device pixels per canvas pixel
        friend bool operator==(const Source&, const Source&) = default;
    };
    Source drawn_from;
    TextBox ink_box;    // of the whole line's ink, from its top-left, in device pixels
    bool whole = true;  // drawn whole, or only the part on the canvas
    TextBox clip;       // the part drawn
    // Where the drawn ink's top-left lies from the line's, in device pixels.
    std::int64_t ink_x = 0;
    std::int64_t ink_y = 0;
    // `at` and `size` rounded to canvas pixels; `image` knows its device pixel
    // ratio and is painted with its top-left at `device_at`, one pixel on each.
    CanvasPicture ink;
    QPoint device_at;
};

using CanvasItem = std::variant<CanvasPicture, CanvasText>;

// The drawing canvas: shows a list of items over the gray background and
// passes the left button's press, motion and release on.
class CanvasView : public QWidget {
    Q_OBJECT

  public:
    explicit CanvasView(QWidget* parent = nullptr);

    // Replaces every item by the working picture's display copy at the picture
    // offset and the state's overlays in order.
    void draw(const EditorState& s);

    // The display copy the canvas shows, which the commands reach through
    // Callbacks::display; it also keeps the copy's paintable form.
    Display& display() { return display_; }

    // Draws the canvas at `drawn` pixels of the window instead of its own
    // 800 × 600, for a screen too small for it: `drawn` must have the canvas's
    // shape exactly (a multiple of 4 × 3). Everything keeps its canvas
    // coordinates; only what is drawn is smaller, and the pointer's position
    // is mapped back to the canvas pixel under it.
    void set_drawn_size(QSize drawn);
    QSize drawn_size() const { return drawn_; }
    // Window pixels per canvas pixel: 1 unless drawn smaller.
    double drawn_scale() const;

    const std::vector<CanvasItem>& items() const { return items_; }
    // How many pictures (display copies, stamps, drawn texts) were turned into a
    // paintable form so far.
    int conversions() const { return conversions_; }

    std::function<void(Point pointer, bool shift, bool control)> pressed;
    std::function<void(Point pointer)> dragged;
    std::function<void()> released;
    // The canvas moved to a screen with another number of device pixels per
    // canvas pixel, or is drawn at another size.
    std::function<void(double display_scale)> rescaled;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QImage paintable(const Picture& picture);
    CanvasPicture picture_item(const Picture& picture, QPoint at, QSize size);
    Point canvas_point(const QMouseEvent* event) const;
    void report_display_scale();
    CanvasText text_item(const Text& text, const Placement& at);

    std::vector<CanvasItem> items_;
    Display display_;
    int conversions_ = 0;
    double display_scale_ = 0;
    QSize drawn_;
};

}  // namespace ostrelu
