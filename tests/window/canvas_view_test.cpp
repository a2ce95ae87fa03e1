/*
 * Checks what the canvas widget paints for an editor state, and which mouse events it passes on. A
 * drawing test changes the state, calls update_canvas with callbacks bound to the canvas, and then
 * examines the painted image by single pixels or by the box around one colour. Changes made
 * directly to overlays or offset are looked at only after another update_canvas. The gesture test
 * instead sends mouse events to the widget and records what its callbacks receive.
 */
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QtTest>
#include <set>
#include <vector>

#include "document/history_commands.h"
#include "document/view.h"
#include "picture/text_render.h"
#include "picture/vips_bridge.h"
#include "support/canvas.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "window/canvas.h"

namespace ostrelu {
namespace {

const QRgb GRAY = qRgb(190, 190, 190);

using testing::drawing_on;
using testing::ink_of;
using testing::shown;

// Takes the text first and the position last, the reverse of testing::text_overlay, so the
// arguments are reordered here.
Overlay text_overlay(const std::string& text, int size, const std::string& colour, int x, int y) {
    return testing::text_overlay(x, y, text, size, colour);
}

// One call of the canvas's pressed callback, kept to be compared afterwards.
struct Press {
    Point at;
    bool shift;
    bool control;
};

// The button is the one that changed, so a move passes NoButton; held is the state after the
// event, so a press includes its button and a release leaves it out. sendEvent delivers before it
// returns, and the callbacks' records can be read straight away.
void send_mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                Qt::MouseButtons held, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(at), target.mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(&target, &event);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. They share no canvas or state, so none
// depends on another having run. Q_OBJECT in a source file needs the moc output included at the
// end.
class CanvasViewTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void is_gray_until_a_picture_exists() {
        CanvasView canvas;
        EditorState s;
        // An overlay without a picture beneath it: the list of items must stay empty and the whole
        // canvas gray.
        s.overlays.push_back(text_overlay("A", 30, "red", 50, 50));
        update_canvas(s, drawing_on(canvas));

        QCOMPARE(canvas.size(), QSize(800, 600));
        QCOMPARE(canvas.accessibleName(), QStringLiteral("キャンバス"));
        QVERIFY(canvas.items().empty());
        QCOMPARE(ink_of(shown(canvas), GRAY), QRect(0, 0, 800, 600));
    }

    void shows_the_display_copy_at_the_offset_over_gray() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        // Opaque white with a transparent 10 x 10 corner at the display copy's right edge.
        PixelBuffer buffer(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                // Four bytes a pixel, red, green, blue and alpha; only alpha differs in the
                // corner.
                std::uint8_t* p = buffer.row(y) + 4 * x;
                p[0] = p[1] = p[2] = 255;
                p[3] = (x >= 390 && y < 10) ? 0 : 255;
            }
        start_afresh(s, ui, std::move(buffer).freeze());
        // The 400 × 300 picture now covers x from -100 to 299 and y from 50 to 349. The pixels
        // checked below lie on both sides of these edges.
        s.picture_offset = {-100, 50};
        update_canvas(s, ui);

        const QImage image = shown(canvas);
        QCOMPARE(image.pixel(0, 49), GRAY);
        QCOMPARE(image.pixel(0, 50), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(299, 349), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(300, 349), GRAY);
        QCOMPARE(image.pixel(0, 350), GRAY);
        // The picture's corner, x 390 to 399 and y 0 to 9, lands on x 290 to 299 and y 50 to 59.
        // The next check, at x 285, is picture column 385, still opaque.
        QCOMPARE(image.pixel(295, 55), GRAY);  // the transparent corner
        QCOMPARE(image.pixel(285, 55), qRgb(255, 255, 255));
    }

    void shows_a_large_picture_reduced() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(960, 360, {0, 0, 255, 255}));
        // Width is the tighter limit: 800 / 960 is less than 600 / 360, and 360 × 800 / 960 gives
        // a height of 300.
        QCOMPARE(ink_of(shown(canvas), qRgb(0, 0, 255)), QRect(0, 0, 800, 300));
    }

    void draws_overlays_in_order() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(
            testing::stamp_overlay(100, 100, solid_picture(40, 30, {0, 0, 255, 255})));
        s.overlays.push_back(
            testing::stamp_overlay(120, 110, solid_picture(40, 30, {0, 255, 0, 255})));
        update_canvas(s, ui);

        const QImage image = shown(canvas);
        // The green stamp, drawn later, hides the blue one from (120, 110) on. Blue's top rows and
        // left columns stay visible, so the box around it is still the full 40 × 30.
        QCOMPARE(ink_of(image, qRgb(0, 255, 0)), QRect(120, 110, 40, 30));
        QCOMPARE(ink_of(image, qRgb(0, 0, 255)), QRect(100, 100, 40, 30));
        // The pixel diagonally outside green's top-left corner, still blue.
        QCOMPARE(image.pixel(119, 109), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(125, 115), qRgb(0, 255, 0));
        // The display copy of the picture counts as an item, beside the two stamps.
        QCOMPARE(canvas.items().size(), std::size_t{3});
    }

    void centres_text_in_its_colour_ignoring_scale_and_angle() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(text_overlay("HHHH", 30, "red", 400, 300));
        update_canvas(s, ui);
        const QImage plain = shown(canvas);

        const QRect ink = ink_of(plain, qRgb(255, 0, 0));
        QVERIFY2(ink.width() > 60, "the text is drawn at its size in points");
        // The position is the middle of the text, not its top-left corner as with stamps; two
        // pixels are allowed for the glyphs' uneven margins.
        QVERIFY(qAbs(ink.center().x() - 400) <= 2);
        QVERIFY(ink.top() > 300 - 30 && ink.bottom() < 300 + 30);

        // Neither value may alter how the text is shown: the second image must equal the first
        // pixel for pixel.
        s.overlays[0].placement.scale = 2.0;
        s.overlays[0].placement.angle = 30;
        update_canvas(s, ui);
        QCOMPARE(shown(canvas), plain);
    }

    // The canvas shows a text's glyphs as flattening draws them, from the same
    // fonts, at its size in points (30 points, 40 pixels).
    void shows_the_glyphs_that_flattening_draws() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(text_overlay("日本 Ag", 30, "blue", 400, 300));
        update_canvas(s, ui);

        // Overlays follow the picture in the list, so the text is the last item. get_if returns
        // null for another kind of item, hence the check before it is used.
        const auto* item = std::get_if<CanvasText>(&canvas.items().back());
        QVERIFY(item);
        // The 40 pixels used below hold only at this resolution: 30 points × 96 / 72 = 40.
        QCOMPARE(canvas.logicalDpiY(), 96);
        const TextFont font = find_text_font();
        const TextInk drawn =
            render_text("日本 Ag", font, 40, {0, 0, 255, 255}, text_ink_box("日本 Ag", font, 40));
        // Compares the glyphs themselves, apart from where they are placed; the box checked next
        // covers the placing, with a pixel allowed because QRect::center gives whole pixels.
        QVERIFY(item->ink.picture == drawn.picture);
        const QRect box(item->ink.at, item->ink.size);
        QVERIFY(qAbs(box.center().x() - 400) <= 1 && qAbs(box.center().y() - 300) <= 1);
        QCOMPARE(ink_of(shown(canvas), qRgb(0, 0, 255)).isEmpty(), false);
    }

    // Colour emoji keep their own colours on the canvas, as in the flattened
    // picture, beside letters in the text's colour.
    void shows_colour_emoji_in_colour() {
#ifdef Q_OS_WIN
        const QString emoji =
            qEnvironmentVariable("WINDIR") + QStringLiteral("/Fonts/seguiemj.ttf");
#else
        const QString emoji = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
#endif
        // QSKIP leaves the test here, so a machine without the font reports a skip and not a
        // failure.
        if (!QFile::exists(emoji)) QSKIP(qPrintable(emoji + QStringLiteral(" missing")));
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(text_overlay("a🎉", 30, "blue", 400, 300));
        update_canvas(s, ui);

        const QImage image = shown(canvas);
        std::set<QRgb> colours;
        for (int y = 250; y < 350; ++y)
            for (int x = 350; x < 450; ++x) {
                const QRgb p = image.pixel(x, y);
                // Leaves out white, black and grays, whose three channels are equal, so the plain
                // background adds nothing to the set.
                if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) colours.insert(p);
            }
        // Removes the letter's full blue, but blends of blue and white at its edges can remain.
        // Finding some colour is therefore not enough, and the check asks for more than 50.
        colours.erase(qRgb(0, 0, 255));
        QVERIFY2(colours.size() > 50, "the emoji is drawn in its own colours");
    }

    // A text far larger than the canvas is drawn at its size, the part on the
    // canvas only: the crossbar of an "H" of 3500 points (4667 pixels) runs
    // across the whole canvas through its centre, with the space between the
    // stems above and below it.
    void draws_a_big_text_at_its_size_clipped() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(text_overlay("H", 3500, "red", 400, 300));
        update_canvas(s, ui);

        const QImage image = shown(canvas);
        // Row 300 runs through the crossbar; rows 50 and 550 lie 250 pixels above and below it,
        // between the stems. A text shrunk to fit the canvas would fail in some of these columns.
        for (int x = 0; x < 800; ++x) {
            QCOMPARE(image.pixel(x, 300), qRgb(255, 0, 0));
            QCOMPARE(image.pixel(x, 50), qRgb(255, 255, 255));
            QCOMPARE(image.pixel(x, 550), qRgb(255, 255, 255));
        }
        // The image kept for the text must be no larger than the canvas, though the letter is
        // thousands of pixels high.
        const auto* item = std::get_if<CanvasText>(&canvas.items().back());
        QVERIFY(item && item->ink.image.width() <= 800 && item->ink.image.height() <= 600);

        // Moved, it shows another part: the left stem comes into view.
        s.overlays[0].placement.position = {1000, 300};
        // The centre moves 600 pixels to the right, so canvas column 50 shows what lay at column
        // -550 before.
        update_canvas(s, ui);
        QCOMPARE(shown(canvas).pixel(50, 50), qRgb(255, 0, 0));
    }

    void reuses_an_unchanged_display_copy_stamp_and_text() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(testing::stamp_overlay(0, 0, solid_picture(8, 8, {0, 0, 0, 255})));
        s.overlays.push_back(text_overlay("Hello 日本", 30, "blue", 400, 300));
        update_canvas(s, ui);
        // Read after the first drawing, when picture, stamp and text have been converted once. The
        // painting and moving that follow must not raise it.
        const int conversions = canvas.conversions();
        const QRect text = ink_of(shown(canvas), qRgb(0, 0, 255));
        for (int step = 1; step <= 5; ++step) {
            // Only positions change in this loop; the picture, the stamp's pixels and the text
            // stay as they were.
            s.overlays[0].placement.position.x = step;
            s.overlays[1].placement.position.y = 300 + step;
            s.picture_offset = {step, 0};
            update_canvas(s, ui);
        }
        QCOMPARE(canvas.conversions(), conversions);
        // After five steps the 8 × 8 stamp starts at x = 5, as does the picture. Pixel 4 is
        // therefore bare gray, and the text's box lies 5 pixels lower.
        QCOMPARE(shown(canvas).pixel(5, 0), qRgb(0, 0, 0));
        QCOMPARE(shown(canvas).pixel(4, 0), GRAY);
        QCOMPARE(ink_of(shown(canvas), qRgb(0, 0, 255)), text.translated(0, 5));
    }

    void passes_left_button_gestures_on_with_modifiers_at_the_press() {
        CanvasView canvas;
        std::vector<Press> presses;
        std::vector<Point> drags;
        int releases = 0;
        canvas.pressed = [&](Point p, bool shift, bool control) {
            presses.push_back({p, shift, control});
        };
        canvas.dragged = [&](Point p) { drags.push_back(p); };
        canvas.released = [&] { ++releases; };

        // A whole press, move and release with the right button must reach none of the three
        // callbacks.
        send_mouse(canvas, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::RightButton,
                   Qt::NoModifier);
        send_mouse(canvas, QEvent::MouseMove, {31, 40}, Qt::NoButton, Qt::RightButton,
                   Qt::NoModifier);
        send_mouse(canvas, QEvent::MouseButtonRelease, {31, 40}, Qt::RightButton, Qt::NoButton,
                   Qt::NoModifier);
        QVERIFY(presses.empty() && drags.empty() && releases == 0);

        // Shift and Control are down for this press only. The drag and release come without them,
        // yet the recorded press must hold both.
        send_mouse(canvas, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton,
                   Qt::ShiftModifier | Qt::ControlModifier);
        send_mouse(canvas, QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
        send_mouse(canvas, QEvent::MouseButtonRelease, {15, 25}, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
        // A move with no button held comes after the release and must not count as a drag, so (15,
        // 25) stays the only one recorded.
        send_mouse(canvas, QEvent::MouseMove, {50, 50}, Qt::NoButton, Qt::NoButton, Qt::NoModifier);

        QCOMPARE(presses.size(), std::size_t{1});
        QCOMPARE(presses[0].at, (Point{10, 20}));
        QVERIFY(presses[0].shift && presses[0].control);
        QCOMPARE(drags, (std::vector<Point>{{15, 25}}));
        QCOMPARE(releases, 1);
    }
};

}  // namespace ostrelu

// The QApplication has to exist before a test creates a widget. qExec's result becomes the exit
// code, which is not 0 when a test fails.
int main(int argc, char** argv) {
    ostrelu::start_vips();
    QApplication app(argc, argv);
    ostrelu::CanvasViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "canvas_view_test.moc"
