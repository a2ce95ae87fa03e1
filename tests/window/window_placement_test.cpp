// The window opens wholly on the screen's free area, frame included, wherever
// the system would place it: moved there, never resized. Run on a screen just
// tall enough for the whole window (under Wine an X display a little taller
// than the framed window), where the system's own placement leaves its last
// row of controls below the screen's edge.

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "document/editor_state.h"
#include "support/screen.h"
#include "window/main_window.h"

namespace ostrelu {

class WindowPlacementTest : public QObject {
    Q_OBJECT

    static QRect free_area(const QWidget& window) { return window.screen()->availableGeometry(); }
    static QRect framed(QWidget& window) { return window.windowHandle()->frameGeometry(); }

  private Q_SLOTS:
    void placed_on_moves_the_least_onto_the_area_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("placed");
        // On an area of 1400 × 1000 from (0, 0).
        QTest::newRow("wholly on it: stays") << QRect(380, 100, 982, 768) << QPoint(380, 100);
        QTest::newRow("touching every edge") << QRect(0, 0, 1400, 1000) << QPoint(0, 0);
        QTest::newRow("bottom row off") << QRect(380, 260, 982, 768) << QPoint(380, 232);
        QTest::newRow("one pixel off the right") << QRect(419, 0, 982, 768) << QPoint(418, 0);
        QTest::newRow("off the left and the top") << QRect(-8, -30, 982, 768) << QPoint(0, 0);
        QTest::newRow("higher than the area") << QRect(10, 50, 982, 1200) << QPoint(10, 0);
        QTest::newRow("wider than the area") << QRect(-20, 10, 1500, 768) << QPoint(0, 10);
    }

    void placed_on_moves_the_least_onto_the_area() {
        QFETCH(QRect, frame);
        QFETCH(QPoint, placed);
        QCOMPARE(placed_on(frame, QRect(0, 0, 1400, 1000)), placed);
        // An area that does not start at the screen's corner (a task bar on
        // the left or at the top).
        QCOMPARE(placed_on(frame.translated(60, 40), QRect(60, 40, 1400, 1000)),
                 placed + QPoint(60, 40));
    }

    // As the program starts it: made for the screen, then shown where the
    // system places it.
    void opens_wholly_on_the_screen() {
        EditorState state;
        const auto window = make_main_window(state);
        const QSize made = window->size();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        QVERIFY2(free_area(*window).contains(framed(*window)),
                 qPrintable(QStringLiteral("the framed window at %1,%2 %3x%4 on a free area of "
                                           "%5x%6")
                                .arg(framed(*window).x())
                                .arg(framed(*window).y())
                                .arg(framed(*window).width())
                                .arg(framed(*window).height())
                                .arg(free_area(*window).width())
                                .arg(free_area(*window).height())));
        QCOMPARE(window->size(), made);
        // The screen holds the whole window: the canvas at its own size.
        QCOMPARE(window->findChild<QWidget*>(QStringLiteral("canvas"))->size(), QSize(800, 600));
    }

    // A window moved partly off the screen goes back by as much as lies off,
    // at its size.
    void a_window_partly_off_goes_back() {
        EditorState state;
        const auto window = make_main_window(state);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QSize size = window->size();
        const QRect area = free_area(*window);
        const QRect before = framed(*window);
        const QPoint off(area.right() - before.width() / 2, area.bottom() - before.height() / 3);
        window->windowHandle()->setPosition(window->windowHandle()->position() + off -
                                            before.topLeft());
        QTRY_COMPARE(framed(*window).topLeft(), off);

        keep_on_screen(*window);
        QTRY_VERIFY(area.contains(framed(*window)));
        QCOMPARE(framed(*window).bottomRight(), area.bottomRight());
        QCOMPARE(window->size(), size);
    }
};

}  // namespace ostrelu

// A screen 1400 pixels wide, just tall enough for the framed window (see
// tests/CMakeLists.txt for the size under Wine).
#ifdef _WIN32
constexpr int SCREEN_HEIGHT = OSTRELU_PLACEMENT_SCREEN_HEIGHT;
#else
constexpr int SCREEN_HEIGHT = 880;
#endif

int main(int argc, char** argv) {
    return ostrelu::testing::run_on_screen<ostrelu::WindowPlacementTest>(QSize(1400, SCREEN_HEIGHT),
                                                                         argc, argv);
}

#include "window_placement_test.moc"
