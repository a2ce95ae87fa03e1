#include "window/canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "picture/colour.h"
#include "window/fonts.h"

namespace ostrelu {

namespace {

Point canvas_point(const QMouseEvent* event) {
    const QPointF p = event->position();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

CanvasText text_item(const OverlayObject& object) {
    const std::optional<Rgba> rgba = parse_colour(object.content.fill);
    // The overlay commands accept only colours this table knows; black keeps a
    // stray unknown one visible rather than hiding the text.
    const QColor colour = rgba ? QColor(rgba->r, rgba->g, rgba->b) : QColor(Qt::black);
    return {QString::fromStdString(object.content.text),
            font_with_fallbacks(QString::fromStdString(object.content.font.first),
                                object.content.font.second),
            colour,
            {object.x, object.y}};
}

}  // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
    setFixedSize(CANVAS_SIZE.width, CANVAS_SIZE.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("キャンバス"));
}

CanvasPicture CanvasView::picture_item(const Picture& picture, QPoint at) {
    for (const CanvasItem& item : items_) {
        const auto* shown = std::get_if<CanvasPicture>(&item.shape);
        if (shown && shown->picture.pixels == picture.pixels &&
            shown->picture.width == picture.width && shown->picture.height == picture.height)
            return {picture, shown->image, at};
    }
    // Qt reads the picture's own pixels here; the one conversion makes the
    // premultiplied copy that every later paint of this item uses as it is.
    const QImage wrapped(picture.data(), picture.width, picture.height,
                         static_cast<qsizetype>(picture.stride()), QImage::Format_RGBA8888);
    ++conversions_;
    return {picture, wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied), at};
}

void CanvasView::draw(EditorState& s) {
    std::vector<CanvasItem> items;
    if (s.tk_img)
        items.push_back({next_id_++, picture_item(*s.tk_img, {s.img_offset.x, s.img_offset.y})});
    for (OverlayObject& object : s.temp_objects) {
        if (object.type == "text") {
            items.push_back({next_id_++, text_item(object)});
        } else if (object.type == "stamp" && object.tk) {
            items.push_back({next_id_++, picture_item(*object.tk, {object.x, object.y})});
        } else {
            continue;
        }
        object.id = items.back().id;
    }
    items_ = std::move(items);
    update();
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(CANVAS_BACKGROUND));
    for (const CanvasItem& item : items_) {
        if (const auto* picture = std::get_if<CanvasPicture>(&item.shape)) {
            painter.drawImage(picture->at, picture->image);
        } else if (const auto* text = std::get_if<CanvasText>(&item.shape)) {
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
