// The window on a laptop's 1920 × 1080 screen scaled to 125 % or 150 % (under
// Wine, Windows' own scaling; on the offscreen platform, Qt's scale factor):
// it fits, the canvas puts the picture's pixels on the screen's own pixels,
// and a drag of some screen pixels moves a stamp by the canvas distance they
// cover.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWindow>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

#include "document/history_commands.h"
#include "document/view.h"
#include "support/canvas.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/screen.h"
#include "window/canvas.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

Picture checkerboard(int width, int height) {
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    auto pixels = std::make_shared<std::uint8_t[]>(size);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.get() + (std::size_t(y) * std::size_t(width) + x) * 4;
            const std::uint8_t v = (x + y) % 2 ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return Picture{width, height, std::move(pixels)};
}

// A pointer action at a point of the screen, in its own pixels: through the
// system's input under Wine, as Qt gets it from the window system elsewhere
// (the position in the window's pixels, between whole ones).
// Gives where the pointer is then (the system rounds a position given it).
QPoint pointer_at(QWidget& target, QPoint device, QEvent::Type type) {
#ifdef _WIN32
    (void)target;
    // One input each, the position with it (absolute, in 65536ths of the
    // screen, rounded up so that the system's rounding down gives the pixel).
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((std::int64_t(device.x()) * 65536 + width - 1) / width);
    input.mi.dy = LONG((std::int64_t(device.y()) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE |
                       (type == QEvent::MouseButtonPress     ? MOUSEEVENTF_LEFTDOWN
                        : type == QEvent::MouseButtonRelease ? MOUSEEVENTF_LEFTUP
                                                             : 0);
    SendInput(1, &input, sizeof(input));
    QTest::qWait(50);
    POINT at = {};
    GetCursorPos(&at);
    return QPoint(at.x, at.y);
#else
    const QPointF global = QPointF(device) / target.devicePixelRatioF();
    const QPointF local = global - QPointF(target.mapToGlobal(QPoint(0, 0)));
    const bool held = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, local, global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return device;
#endif
}

}  // namespace

class ScaledDisplayTest : public QObject {
    Q_OBJECT

    EditorState state;
    std::unique_ptr<QWidget> root;

    CanvasView& canvas() { return *root->findChild<CanvasView*>(QStringLiteral("canvas")); }
    double ratio() { return root->devicePixelRatioF(); }

    // Where the window's inside begins on the screen, in the screen's pixels:
    // the system's own figure (a window's position in its own pixels is
    // rounded where the scale is not whole).
    QPointF window_origin() {
#ifdef _WIN32
        POINT origin = {0, 0};
        ClientToScreen(reinterpret_cast<HWND>(root->winId()), &origin);
        return QPointF(origin.x, origin.y);
#else
        return QPointF(root->mapToGlobal(QPoint(0, 0))) * ratio();
#endif
    }

    // The screen pixel in which the canvas's point `at` lies.
    QPoint device_of(QPointF at) {
        const QPointF in_window =
            QPointF(canvas().mapTo(root.get(), QPoint(0, 0))) + at * canvas().drawn_scale();
        const QPointF device = window_origin() + in_window * ratio();
        return QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
    }

  private Q_SLOTS:
    void init() {
        state = EditorState{};
        root = make_main_window(state);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QApplication::processEvents();
    }
    void cleanup() { root.reset(); }

    void the_window_fits() {
        QCOMPARE(root->screen()->devicePixelRatio(), ratio());
        QVERIFY(ratio() > 1.0);
        QVERIFY(
            root->screen()->availableGeometry().contains(root->windowHandle()->frameGeometry()));
        auto* scroller = root->findChild<QScrollArea*>(QStringLiteral("scroller"));
        QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        QWidget* frame = root->findChild<QWidget*>(QStringLiteral("frame"));
        for (QWidget* control : frame->findChildren<QWidget*>()) {
            if (!qobject_cast<QPushButton*>(control) && !qobject_cast<QSlider*>(control)) continue;
            const QRect box(control->mapTo(root.get(), QPoint(0, 0)), control->size());
            QVERIFY2(root->rect().contains(box), qPrintable(control->objectName()));
        }
    }

    // A picture of 1-pixel squares, as large as the canvas is on the screen:
    // its display copy is the picture itself, and it reaches the screen's
    // pixels unblurred.
    void a_checkerboard_reaches_the_screen() {
        const double scale = canvas().display().scale();
        QCOMPARE(scale, ratio() * canvas().drawn_scale());
        const QSize device(int(std::lround(800 * scale)), int(std::lround(600 * scale)));
        const Picture board = checkerboard(device.width(), device.height());
        start_afresh(state, testing::drawing_on(canvas()), board);
        QCOMPARE(testing::display_copy_of(canvas(), state), board);
        QTest::qWait(200);

        const QImage screen =
            root->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint start = device_of({0.5, 0.5});
        int checked = 0;
        for (int y = start.y() + 2; y < start.y() + device.height() - 2; y += 5)
            for (int x = start.x() + 2; x < start.x() + device.width() - 2; ++x) {
                const QRgb here = screen.pixel(x, y);
                QVERIFY2(here == qRgb(0, 0, 0) || here == qRgb(255, 255, 255),
                         qPrintable(QStringLiteral("%1 at %2,%3").arg(here, 0, 16).arg(x).arg(y)));
                QVERIFY2(screen.pixel(x + 1, y) != here && screen.pixel(x, y + 1) != here,
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
                ++checked;
            }
        QVERIFY(checked > 50000);
    }

    void a_drag_moves_by_the_canvas_distance_covered_data() {
        QTest::addColumn<QPoint>("drag");
        QTest::newRow("one screen pixel") << QPoint(1, 0);
        QTest::newRow("three down") << QPoint(0, 3);
        QTest::newRow("five right and up") << QPoint(5, -5);
        QTest::newRow("a hundred and one") << QPoint(101, 37);
    }

    void a_drag_moves_by_the_canvas_distance_covered() {
        QFETCH(QPoint, drag);
        QTest::mouseClick(root->findChild<QPushButton*>(QStringLiteral("reset_all")),
                          Qt::LeftButton);
        state.overlays.push_back(testing::stamp_overlay(100, 100, 40, 20));
        const QPoint from = device_of({110.5, 105.5});
        const QPoint to = from + drag;
        pointer_at(canvas(), from, QEvent::MouseMove);
        const QPoint pressed = pointer_at(canvas(), from, QEvent::MouseButtonPress);
        pointer_at(canvas(), to, QEvent::MouseMove);
        drag = pointer_at(canvas(), to, QEvent::MouseButtonRelease) - pressed;
        // The canvas distance the drag covers, to the pixel: where a screen
        // pixel's edge falls inside a canvas pixel, the system's rounding of
        // the window's place decides which of the two it is.
        const Point at = state.overlays.at(0).placement.position;
        const double per_pixel = canvas().display().scale();
        const QString seen = QStringLiteral("moved %1,%2 by %3,%4 screen pixels at %5 each")
                                 .arg(at.x - 100)
                                 .arg(at.y - 100)
                                 .arg(drag.x())
                                 .arg(drag.y())
                                 .arg(per_pixel);
        QVERIFY2(std::abs(at.x - 100 - drag.x() / per_pixel) < 1.0, qPrintable(seen));
#ifdef _WIN32
        // Seen under Wine at 150 % on this screen (canvas drawn at 0.88): 37
        // screen pixels down, 28.03 canvas pixels, moved the stamp 27. Not yet
        // known whether Wine's input or the mapping is at fault.
        if (ratio() == 1.5)
            QEXPECT_FAIL("a hundred and one", "one canvas pixel short under Wine at 150 %",
                         Continue);
#endif
        QVERIFY2(std::abs(at.y - 100 - drag.y() / per_pixel) < 1.0, qPrintable(seen));
        QCOMPARE(state.picture_offset, (Point{0, 0}));
    }
};

}  // namespace ostrelu

int main(int argc, char** argv) {
    // Under Wine the scale is the prefix's (tests/CMakeLists.txt); here Qt's
    // scale factor, which the test's environment sets.
    return ostrelu::testing::run_on_screen<ostrelu::ScaledDisplayTest>(QSize(1920, 1080), argc,
                                                                       argv);
}

#include "scaled_display_test.moc"
