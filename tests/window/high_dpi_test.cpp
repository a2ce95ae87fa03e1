// The canvas on a screen at 200 % scaling: the display copy is made at the
// screen's own pixels, and what the canvas shows in its own pixels is as on an
// ordinary screen.

#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "document/history_commands.h"
#include "document/view.h"
#include "picture/text_render.h"
#include "support/canvas.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/screen.h"
#include "window/canvas.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

using testing::display_copy_of;
using testing::drawing_on;
using testing::shown;
using testing::size_of;

QRgb rgb_of(const Picture& picture, int x, int y) {
    const Rgba p = picture.pixel(x, y);
    return qRgb(p.r, p.g, p.b);
}

// A picture of single-pixel detail: every pixel differs from its neighbours.
Picture fine_picture(int width, int height) {
    return testing::gradient_picture(width, height);
}

}  // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void the_window_takes_the_screens_scale() {
        EditorState s;
        const auto root = make_main_window(s);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QCOMPARE(root->devicePixelRatioF(), 2.0);
        QCOMPARE(root->findChild<CanvasView*>(QStringLiteral("canvas"))->display().scale(), 2.0);
        // The canvas keeps its size in its own pixels.
        QCOMPARE(root->findChild<QWidget*>(QStringLiteral("canvas"))->size(), QSize(800, 600));
    }

    // A photo larger than the screen's pixels: the display copy has twice the
    // canvas's pixels each way, and each is one device pixel on the screen.
    void display_copy_has_a_pixel_for_each_device_pixel() {
        CanvasView canvas;
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        EditorState s;
        canvas.display().set_scale(canvas.devicePixelRatioF());
        const Callbacks ui = drawing_on(canvas);
        const Picture photo = fine_picture(3200, 2000);
        start_afresh(s, ui, photo);
        QVERIFY(canvas.display().copy_of(*s.working_picture));
        QCOMPARE(size_of(display_copy_of(canvas, s)), QSize(1600, 1000));
        QCOMPARE(display_copy_of(canvas, s), display_copy(photo, {.scale = 2.0}));

        const QImage image = shown(canvas);
        QCOMPARE(image.size(), QSize(1600, 1200));
        for (int y = 0; y < 1000; y += 37)
            for (int x = 0; x < 1600; x += 41)
                QCOMPARE(image.pixel(x, y), rgb_of(display_copy_of(canvas, s), x, y));
        QCOMPARE(image.pixel(800, 1100), qRgb(190, 190, 190));  // gray below: 800 x 500 shown
    }

    // A canvas drawn smaller on this screen: the display copy has a pixel for
    // each device pixel of the size drawn, and is shown pixel for pixel.
    void a_canvas_drawn_smaller_keeps_a_pixel_for_each_device_pixel() {
        CanvasView canvas;
        EditorState s;
        const Callbacks ui = drawing_on(canvas);
        canvas.rescaled = [&](double scale) { set_display_scale(s, ui, scale); };
        canvas.set_drawn_size({600, 450});
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QCOMPARE(canvas.display().scale(), 1.5);
        start_afresh(s, ui, fine_picture(3200, 2400));
        QCOMPARE(size_of(display_copy_of(canvas, s)), QSize(1200, 900));
        const QImage image = shown(canvas);
        QCOMPARE(image.size(), QSize(1200, 900));
        for (int y = 0; y < 900; y += 7)
            for (int x = 0; x < 1200; x += 3)
                QCOMPARE(image.pixel(x, y), rgb_of(display_copy_of(canvas, s), x, y));
    }

    // A text is drawn at the screen's own pixels too: 30 points are 80 of its
    // pixels, each drawn pixel one on the screen.
    void text_has_a_pixel_for_each_device_pixel() {
        CanvasView canvas;
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        EditorState s;
        canvas.display().set_scale(canvas.devicePixelRatioF());
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, solid_picture(800, 600, {255, 255, 255, 255}));
        s.overlays.push_back(testing::text_overlay(400, 300, "Ag", 30, "black"));
        update_canvas(s, ui);

        const TextFont font = find_text_font();
        const TextInk drawn =
            render_text("Ag", font, 80, {0, 0, 0, 255}, text_ink_box("Ag", font, 80));
        const auto* item = std::get_if<CanvasText>(&canvas.items().back());
        QVERIFY(item);
        QVERIFY(item->ink.picture == drawn.picture);
        const QImage image = shown(canvas);
        const QPoint at = item->device_at;
        for (int y = 0; y < drawn.picture.height; ++y)
            for (int x = 0; x < drawn.picture.width; ++x) {
                const int a = drawn.picture.pixel(x, y).a;
                if (a == 0 || a == 255)
                    QCOMPARE(image.pixel(at.x() + x, at.y() + y),
                             a ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
    }

    // A picture smaller than the canvas is shown at its own size in canvas
    // pixels, as everywhere; a picture that fits the canvas but has more than
    // its pixels is not reduced.
    void sizes_in_canvas_pixels_stay_as_they_are() {
        CanvasView canvas;
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        EditorState s;
        canvas.display().set_scale(2.0);
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, fine_picture(400, 300));
        QCOMPARE(display_copy_of(canvas, s).width, 400);
        QImage image = shown(canvas);
        QCOMPARE(image.pixel(799, 599), rgb_of(display_copy_of(canvas, s), 399, 299));
        QCOMPARE(image.pixel(800, 600), qRgb(190, 190, 190));

        start_afresh(s, ui, fine_picture(1200, 900));  // shown as 800 x 600
        QCOMPARE(display_copy_of(canvas, s).width, 1200);
        image = shown(canvas);
        QVERIFY(image.pixel(1599, 1199) != qRgb(190, 190, 190));
    }

    // A drag redraws the canvas at every motion from the same display copy, and
    // a change of screen remakes it for the new scale.
    void drags_reuse_the_display_copy_and_a_new_screen_remakes_it() {
        CanvasView canvas;
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        EditorState s;
        canvas.display().set_scale(2.0);
        const Callbacks ui = drawing_on(canvas);
        start_afresh(s, ui, fine_picture(3200, 2400));
        const Picture copy = display_copy_of(canvas, s);
        const int conversions = canvas.conversions();
        for (int i = 1; i <= 5; ++i) {
            s.picture_offset = {i, 2 * i};
            update_canvas(s, ui);
        }
        QCOMPARE(display_copy_of(canvas, s).pixels, copy.pixels);
        QCOMPARE(canvas.conversions(), conversions);

        set_display_scale(s, ui, 1.0);
        QCOMPARE(size_of(display_copy_of(canvas, s)), QSize(800, 600));
        set_display_scale(s, ui, 1.5);
        QCOMPARE(size_of(display_copy_of(canvas, s)), QSize(1200, 900));
    }
};

}  // namespace ostrelu

int main(int argc, char** argv) {
    // A 4K screen at 200 %: 1920 × 1080 of the window's pixels, where the
    // whole window fits at the canvas's own size. (Under Wine the screen's
    // scale is Windows' own: 192 dots per inch.)
#ifndef _WIN32
    qputenv("QT_SCALE_FACTOR", "2");
#endif
    return ostrelu::testing::run_on_screen<ostrelu::HighDpiTest>(QSize(3840, 2160), argc, argv);
}

#include "high_dpi_test.moc"
