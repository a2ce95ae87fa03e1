#include "window/canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "document/view.h"
#include "picture/colour.h"
#include "window/fonts.h"

namespace ostrelu {

namespace {

template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

Point canvas_point(const QMouseEvent* event) {
    const QPointF p = event->position();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

// Centred on the overlay's position; flattening puts the line's top-left corner
// there instead (see Text).
CanvasText text_item(const Text& text, const Placement& at) {
    const std::optional<Rgba> rgba = parse_colour(text.colour);
    // The overlay commands accept only colours this table knows; black keeps a
    // stray unknown one visible rather than hiding the text.
    const QColor colour = rgba ? QColor(rgba->r, rgba->g, rgba->b) : QColor(Qt::black);
    return {QString::fromStdString(text.text),
            font_with_fallbacks(QString::fromStdString(text.font.family), text.font.size),
            colour,
            {at.position.x, at.position.y}};
}

}  // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
    setFixedSize(CANVAS_SIZE.width, CANVAS_SIZE.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("キャンバス"));
}

CanvasPicture CanvasView::picture_item(const Picture& picture, QPoint at, QSize size) {
    for (const CanvasItem& item : items_) {
        const auto* shown = std::get_if<CanvasPicture>(&item);
        if (shown && shown->picture.pixels == picture.pixels &&
            shown->picture.width == picture.width && shown->picture.height == picture.height)
            return {picture, shown->image, at, size};
    }
    // Qt reads the picture's own pixels here; the one conversion makes the
    // premultiplied copy that every later paint of this item uses as it is.
    const QImage wrapped(picture.data(), picture.width, picture.height,
                         static_cast<qsizetype>(picture.stride()), QImage::Format_RGBA8888);
    ++conversions_;
    return {picture, wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied), at, size};
}

void CanvasView::draw(const EditorState& s) {
    std::vector<CanvasItem> items;
    if (s.display_copy && s.working_picture) {
        // Shown at the working picture's size reduced to fit, whatever the
        // number of device pixels the copy was made with.
        const Size shown = fit_size({s.working_picture->width, s.working_picture->height});
        items.push_back(picture_item(*s.display_copy, {s.picture_offset.x, s.picture_offset.y},
                                     {shown.width, shown.height}));
    }
    for (const Overlay& overlay : s.overlays) {
        const Placement& at = overlay.placement;
        items.push_back(
            std::visit(Overloaded{
                           [&](const Text& text) -> CanvasItem { return text_item(text, at); },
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
    for (const CanvasItem& item : items_) {
        if (const auto* picture = std::get_if<CanvasPicture>(&item)) {
            if (picture->image.size() == picture->size) {
                painter.drawImage(picture->at, picture->image);
            } else {
                // One image pixel per device pixel where the copy was made for
                // this screen; smoothly resampled otherwise.
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(picture->at, picture->size), picture->image);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            }
        } else if (const auto* text = std::get_if<CanvasText>(&item)) {
            painter.setFont(text->font);
            painter.setPen(text->colour);
            const QFontMetrics metrics = painter.fontMetrics();
            const int width = metrics.horizontalAdvance(text->text);
            const int height = metrics.ascent() + metrics.descent();
            const QPoint top_left = text->centre - QPoint(width / 2, height / 2);
            painter.drawText(QPoint(top_left.x(), top_left.y() + metrics.ascent()), text->text);
        }
    }
}

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
        const double scale = devicePixelRatioF();
        if (scale != display_scale_) {
            display_scale_ = scale;
            if (rescaled) rescaled(scale);
        }
    }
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
