#include "window/canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "document/view.h"
#include "picture/colour.h"

namespace ostrelu {

namespace {

template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

// Text is shown at its size in points, at the screen's device pixels.
int text_device_size(int points, double dots_per_inch, double device_scale) {
    const double pixels = std::round(points * dots_per_inch / 72.0 * device_scale);
    return static_cast<int>(std::clamp(pixels, 1.0, double{std::numeric_limits<int>::max()}));
}

constexpr QSize FULL_SIZE(CANVAS_SIZE.width, CANVAS_SIZE.height);

// A picture item on a canvas drawn smaller. A display copy made for the drawn
// size holds one pixel for each device pixel that it covers: it is put pixel
// for pixel from the device pixel nearest its corner, which keeps it sharp
// wherever its offset falls between device pixels. Anything else (a stamp at
// its own size) is resampled to its place.
void draw_shrunk(QPainter& painter, const CanvasPicture& picture) {
    const QRectF place(picture.at, picture.size);
    const QTransform to_device = painter.deviceTransform();
    const QRectF covered = to_device.mapRect(place);
    const QSize pixels = picture.image.size();
    const bool made_for_it = pixels != picture.size &&
                             std::abs(covered.width() - pixels.width()) <= 1 &&
                             std::abs(covered.height() - pixels.height()) <= 1;
    if (!made_for_it) {
        painter.drawImage(place, picture.image);
        return;
    }
    const QRectF snapped(std::round(covered.x()), std::round(covered.y()), pixels.width(),
                         pixels.height());
    painter.drawImage(to_device.inverted().mapRect(snapped), picture.image);
}

}  // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent), drawn_(FULL_SIZE) {
    setFixedSize(drawn_);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("キャンバス"));
}

void CanvasView::set_drawn_size(QSize drawn) {
    if (drawn == drawn_) return;
    drawn_ = drawn;
    setFixedSize(drawn_);
    // Before the canvas is first shown, its window sets the state's scale.
    if (display_scale_ > 0) report_display_scale();
    update();
}

double CanvasView::drawn_scale() const {
    return static_cast<double>(drawn_.width()) / CANVAS_SIZE.width;
}

// The canvas pixel that the pointer lies on. Multiplying first keeps it
// exact: the position times the canvas's size is a whole number of the
// event's fractions of a pixel, and the one division that follows cannot round
// it across a whole number.
Point CanvasView::canvas_point(const QMouseEvent* event) const {
    const QPointF p = event->position();
    return {static_cast<int>(std::floor(p.x() * CANVAS_SIZE.width / drawn_.width())),
            static_cast<int>(std::floor(p.y() * CANVAS_SIZE.height / drawn_.height()))};
}

void CanvasView::report_display_scale() {
    const double scale = devicePixelRatioF() * drawn_scale();
    if (scale == display_scale_) return;
    display_scale_ = scale;
    if (rescaled) rescaled(scale);
}

// Qt reads the picture's own pixels here; the one conversion makes the
// premultiplied copy that every later paint of the picture uses as it is.
QImage CanvasView::paintable(const Picture& picture) {
    const QImage wrapped(picture.data(), picture.width, picture.height,
                         static_cast<qsizetype>(picture.stride()), QImage::Format_RGBA8888);
    ++conversions_;
    return wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

CanvasPicture CanvasView::picture_item(const Picture& picture, QPoint at, QSize size) {
    for (const CanvasItem& item : items_) {
        const auto* shown = std::get_if<CanvasPicture>(&item);
        if (shown && shown->picture.pixels == picture.pixels &&
            shown->picture.width == picture.width && shown->picture.height == picture.height)
            return {picture, shown->image, at, size};
    }
    return {picture, paintable(picture), at, size};
}

// Centred on the overlay's position; flattening puts the line's top-left corner
// there instead (see Text). A text too large to draw whole is drawn only where
// it falls on the canvas, again whenever that part changes.
CanvasText CanvasView::text_item(const Text& text, const Placement& at) {
    // The overlay commands accept only colours this table knows; black keeps a
    // stray unknown one visible rather than hiding the text.
    const Rgba colour = parse_colour(text.colour).value_or(Rgba{0, 0, 0, 255});
    const TextFont font = find_text_font();
    // Device pixels per canvas pixel, on a canvas drawn smaller too.
    const double scale = devicePixelRatioF() * drawn_scale();
    CanvasText item;
    item.drawn_from = {text.text, font.file, text_device_size(text.font.size, logicalDpiY(), scale),
                       colour, scale};
    const int size = item.drawn_from.pixel_size;
    const CanvasText* shown = nullptr;
    for (const CanvasItem& old : items_) {
        const auto* same = std::get_if<CanvasText>(&old);
        if (same && same->drawn_from == item.drawn_from) shown = same;
    }
    item.ink_box = shown ? shown->ink_box : text_ink_box(text.text, font, size);
    item.whole = shown ? shown->whole : text_drawn_whole(text.text, font, size);
    if (item.ink_box.empty()) return item;
    // The line's top-left corner, in device pixels.
    const auto corner = [scale](int position, std::int64_t from, std::int64_t extent) {
        return static_cast<std::int64_t>(std::llround(
            position * scale - (static_cast<double>(from) + static_cast<double>(extent) / 2)));
    };
    const std::int64_t left = corner(at.position.x, item.ink_box.x, item.ink_box.width);
    const std::int64_t top = corner(at.position.y, item.ink_box.y, item.ink_box.height);
    item.clip = item.whole ? item.ink_box
                           : TextBox{-left, -top, std::llround(CANVAS_SIZE.width * scale),
                                     std::llround(CANVAS_SIZE.height * scale)};
    if (shown && shown->clip == item.clip) {
        item.ink_x = shown->ink_x;
        item.ink_y = shown->ink_y;
        item.ink = shown->ink;
    } else {
        const TextInk drawn = render_text(text.text, font, size, colour, item.clip);
        if (drawn.picture.pixels) {
            const QImage wrapped(drawn.picture.data(), drawn.picture.width, drawn.picture.height,
                                 static_cast<qsizetype>(drawn.picture.stride()),
                                 QImage::Format_RGBA8888);
            item.ink.picture = drawn.picture;
            item.ink.image = wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            item.ink.image.setDevicePixelRatio(scale);
            ++conversions_;
            item.ink_x = drawn.left;
            item.ink_y = drawn.top;
        }
    }
    const auto canvas_pixels = [scale](std::int64_t device) {
        return static_cast<int>(std::llround(static_cast<double>(device) / scale));
    };
    item.device_at = {static_cast<int>(left + item.ink_x), static_cast<int>(top + item.ink_y)};
    item.ink.at = {canvas_pixels(left + item.ink_x), canvas_pixels(top + item.ink_y)};
    item.ink.size = {canvas_pixels(item.ink.picture.width), canvas_pixels(item.ink.picture.height)};
    return item;
}

void CanvasView::draw(const EditorState& s) {
    std::vector<CanvasItem> items;
    if (s.working_picture) {
        const Picture& copy = display_.copy_for(*s.working_picture);
        // Shown at the working picture's size reduced to fit, whatever the
        // number of device pixels the copy was made with.
        const Size shown = fit_size({s.working_picture->width, s.working_picture->height});
        items.push_back(picture_item(copy, {s.picture_offset.x, s.picture_offset.y},
                                     {shown.width, shown.height}));
    }
    for (const Overlay& overlay : s.overlays) {
        const Placement& at = overlay.placement;
        items.push_back(
            std::visit(Overloaded{
                           [&](const Text& text) -> CanvasItem {
                               // A text that cannot be drawn (no font for it) is
                               // left out; the rest of the canvas is drawn. The
                               // reason is told once, not at every pointer motion.
                               try {
                                   return text_item(text, at);
                               } catch (const std::exception& e) {
                                   static std::string told;
                                   if (told != e.what()) {
                                       told = e.what();
                                       qWarning("cannot draw a text on the canvas: %s", e.what());
                                   }
                                   return CanvasText{};
                               }
                           },
                           [&](const Stamp& stamp) -> CanvasItem {
                               return picture_item(stamp.picture, {at.position.x, at.position.y},
                                                   {stamp.picture.width, stamp.picture.height});
                           },
                       },
                       overlay.kind));
    }
    items_ = std::move(items);
    update();
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(CANVAS_BACKGROUND));
    // Items are placed in canvas pixels; on a canvas drawn smaller all of
    // them shrink alike.
    const bool shrunk = drawn_ != FULL_SIZE;
    if (shrunk) {
        painter.scale(drawn_scale(), drawn_scale());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    for (const CanvasItem& item : items_) {
        if (const auto* picture = std::get_if<CanvasPicture>(&item)) {
            if (shrunk) {
                draw_shrunk(painter, *picture);
            } else if (picture->image.size() == picture->size) {
                painter.drawImage(picture->at, picture->image);
            } else {
                // One image pixel per device pixel where the copy was made for
                // this screen; smoothly resampled otherwise.
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(picture->at, picture->size), picture->image);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        } else if (const auto* text = std::get_if<CanvasText>(&item)) {
            // Drawn at the screen's device pixels: one image pixel on each.
            if (text->ink.picture.pixels)
                painter.drawImage(QPointF(text->device_at) / text->drawn_from.device_scale,
                                  text->ink.image);
        }
    }
}

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
        report_display_scale();
    return QWidget::event(event);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed) return;
    pressed(canvas_point(event), event->modifiers().testFlag(Qt::ShiftModifier),
            event->modifiers().testFlag(Qt::ControlModifier));
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton) || !dragged) return;
    dragged(canvas_point(event));
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !released) return;
    released();
}

}  // namespace ostrelu
