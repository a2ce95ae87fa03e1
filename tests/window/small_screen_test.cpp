// The window on a laptop screen of 1366 × 768 with 700 pixels of its height
// free: the canvas is drawn smaller so that every control shows at once, while
// everything in canvas coordinates stays as at its own size.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QtTest>
#include <memory>

#include "document/history_commands.h"
#include "document/view.h"
#include "support/canvas.h"
#include "support/controls.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/screen.h"
#include "window/canvas.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

using testing::button;
using testing::display_copy_of;
using testing::drawing_on;
using testing::ink_of;
using testing::shown;
using testing::size_of;

// Sends one mouse event at a position that may lie between whole pixels, which QTest's own mouse
// functions cannot do because they take a QPoint. `button` is the button that changed and `held`
// the buttons down afterwards, so a move passes no button but left held, and a release passes left
// but nothing held. sendEvent delivers at once, so the state can be read as soon as this returns.
void send_mouse(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent event(type, at, target.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// Drops the alpha. qRgb sets it to 255, as QImage::pixel gives for an opaque image, so the two
// compare equal when red, green and blue do.
QRgb rgb_of(const Picture& picture, int x, int y) {
    const Rgba p = picture.pixel(x, y);
    return qRgb(p.r, p.g, p.b);
}

}  // namespace

// Each test works on a fresh state and window. The tests act through clicks, mouse events or
// direct changes to `state`, then read the result back from the state, from the display copy or
// from the drawn pixels.
class SmallScreenTest : public QObject {
    Q_OBJECT

    EditorState state;
    // Declared after `state`, which the window is built on, so that it is destroyed first.
    std::unique_ptr<QWidget> root;

    // Looks the canvas up in the current window on each call, so it may be used only between init
    // and cleanup.
    CanvasView& canvas() { return *root->findChild<CanvasView*>(QStringLiteral("canvas")); }

  private Q_SLOTS:
    // QtTest runs this before each test and before each data row, so no row sees the overlays or
    // offset left by another.
    void init() {
        state = EditorState{};
        root = make_main_window(state);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    // The window goes before the next init assigns a new state, so no old window is left standing
    // on a replaced one.
    void cleanup() { root.reset(); }

    // With a frame 30 high and a panel 140 high, the window needs 200 pixels
    // of height besides the canvas.
    void fit_follows_the_free_height_data() {
        QTest::addColumn<int>("free");
        QTest::addColumn<QSize>("drawn");
        // 1040 less 200 would leave 840 for the canvas, but it is never drawn larger than 800 ×
        // 600.
        QTest::newRow("1080p with a task bar") << 1040 << QSize(800, 600);
        QTest::newRow("just enough") << 800 << QSize(800, 600);
        // 799 less 200 leaves 599. The size stays exactly 4:3 in whole pixels, so the height drops
        // to a multiple of three: 597 = 199 × 3, with the width 199 × 4 = 796. Likewise 700 leaves
        // 500, which gives 498 and 664.
        QTest::newRow("one pixel short") << 799 << QSize(796, 597);
        QTest::newRow("700 free") << 700 << QSize(664, 498);
        QTest::newRow("650 free, the lowest fitted") << 650 << QSize(600, 450);
        // Only 400 pixels are left here, yet the size stays at the lower limit of 600 × 450 that
        // 650 free pixels just reach.
        QTest::newRow("lower: the page scrolls") << 600 << QSize(600, 450);
        QTest::newRow("nothing free") << 0 << QSize(600, 450);
    }

    void fit_follows_the_free_height() {
        QFETCH(int, free);
        QFETCH(QSize, drawn);
        QCOMPARE(fit_canvas(free, 30, 140), drawn);
    }

    // Every control lies inside the window, uncovered, without scrolling, and
    // a click where "セピア" shows applies sepia.
    void every_control_shows_at_once() {
        const QSize drawn = canvas().size();
        QVERIFY2(drawn.width() < 800, qPrintable(QString::number(drawn.width())));
        QCOMPARE(drawn.width() * 3, drawn.height() * 4);
        QCOMPARE(canvas().drawn_size(), drawn);
        // The height of a widget leaves out the window's frame, so the title bar is added before
        // comparing with the screen's free height.
        const int title_bar = root->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        QVERIFY(root->height() + title_bar <= root->screen()->availableGeometry().height());
        auto* scroller = root->findChild<QScrollArea*>(QStringLiteral("scroller"));
        // A scroll bar whose maximum is 0 has nowhere to go: the whole page fits in the view.
        QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);

        QWidget* frame = root->findChild<QWidget*>(QStringLiteral("frame"));
        QList<QWidget*> controls;
        for (auto* b : frame->findChildren<QPushButton*>()) controls << b;
        for (auto* s : frame->findChildren<QSlider*>()) controls << s;
        for (auto* l : frame->findChildren<QLabel*>()) controls << l;
        // Also keeps the loop below from passing on an empty or shortened list.
        QCOMPARE(controls.size(), 15 + 3 + 6);  // each slider with its label and its value
        for (QWidget* control : controls) {
            const QPoint centre = control->mapTo(root.get(), control->rect().center());
            QVERIFY2(root->rect().contains(
                         QRect(control->mapTo(root.get(), QPoint(0, 0)), control->size())),
                     qPrintable(control->objectName()));
            // childAt gives the topmost widget at the point, so another widget lying over the
            // control's centre would be returned instead.
            QCOMPARE(root->childAt(centre), control);
        }

        QTest::mouseClick(button(*root, QStringLiteral("初期化")), Qt::LeftButton);
        QWidget* sepia = button(*root, QStringLiteral("セピア"));
        // The click goes to whatever lies at the button's centre rather than to the button itself,
        // so a widget covering it would take the click and the step would be missing.
        QWidget* hit = root->childAt(sepia->mapTo(root.get(), sepia->rect().center()));
        QTest::mouseClick(hit, Qt::LeftButton);
        QCOMPARE(state.history.steps().size(), std::size_t{2});
    }

    // The display copy is made for the size drawn, at the screen's pixels.
    void display_copy_is_made_for_the_drawn_size() {
        QCOMPARE(canvas().display().scale(), canvas().width() / 800.0);
        QTest::mouseClick(button(*root, QStringLiteral("初期化")), Qt::LeftButton);
        QCOMPARE(size_of(display_copy_of(canvas(), state)), canvas().size());

        // The size changes while a picture is open, and the copy must follow without the picture
        // being opened again.
        canvas().set_drawn_size({600, 450});
        QCOMPARE(canvas().display().scale(), 0.75);
        QCOMPARE(size_of(display_copy_of(canvas(), state)), QSize(600, 450));
    }

    // Drawn at 600 × 450, three window pixels cover four canvas pixels: a
    // pointer position maps to the canvas pixel under it, and a drag moves a
    // stamp (40 × 20 at (100, 100)) by the canvas distance that it covers.
    void drags_move_by_the_canvas_distance_covered_data() {
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QPointF>("motion");
        QTest::addColumn<QPoint>("stamp");
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("one pixel")
            << QPointF(75, 75) << QPointF(76, 75) << QPoint(101, 100) << QPoint(0, 0);
        // Positions are divided by 0.75: 75 gives 100, and 77 gives 102.67, which counts as pixel
        // 102, so the stamp moves by two. Rounding to the nearest would make it three.
        QTest::newRow("two pixels")
            << QPointF(75, 75) << QPointF(77, 75) << QPoint(102, 100) << QPoint(0, 0);
        QTest::newRow("three pixels: four")
            << QPointF(75, 75) << QPointF(78, 75) << QPoint(104, 100) << QPoint(0, 0);
        QTest::newRow("thirty down and right")
            << QPointF(75, 75) << QPointF(105, 105) << QPoint(140, 140) << QPoint(0, 0);
        // Across, 100.67 to 101.67 is pixel 100 to 101; down, 101 to 102. Both move by one.
        QTest::newRow("between pixels")
            << QPointF(75.5, 75.75) << QPointF(76.25, 76.5) << QPoint(101, 101) << QPoint(0, 0);
        // 105 / 0.75 = 140 = 100 + 40, and the edge itself still takes hold of the stamp. In the
        // next row 105.75 gives 141, so the drag moves the picture instead, from 141 to 145.
        QTest::newRow("on the right edge")
            << QPointF(105, 80) << QPointF(108, 80) << QPoint(104, 100) << QPoint(0, 0);
        QTest::newRow("just past it: pans")
            << QPointF(105.75, 80) << QPointF(108.75, 80) << QPoint(100, 100) << QPoint(4, 0);
    }

    void drags_move_by_the_canvas_distance_covered() {
        QFETCH(QPointF, press);
        QFETCH(QPointF, motion);
        QFETCH(QPoint, stamp);
        QFETCH(QPoint, offset);
        canvas().set_drawn_size({600, 450});
        QTest::mouseClick(button(*root, QStringLiteral("初期化")), Qt::LeftButton);
        state.overlays.push_back(testing::stamp_overlay(100, 100, 40, 20));

        send_mouse(canvas(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        send_mouse(canvas(), QEvent::MouseMove, motion, Qt::NoButton, Qt::LeftButton);
        send_mouse(canvas(), QEvent::MouseButtonRelease, motion, Qt::LeftButton, Qt::NoButton);
        const Point at = state.overlays[0].placement.position;
        QCOMPARE(QPoint(at.x, at.y), stamp);
        QCOMPARE(QPoint(state.picture_offset.x, state.picture_offset.y), offset);
    }

    // Drawn smaller, the display copy is put pixel for pixel, on the nearest
    // window pixel where its offset falls between two; a stamp shrinks with
    // the canvas.
    void draws_the_display_copy_pixel_for_pixel() {
        CanvasView bare;
        EditorState s;
        const Callbacks ui = drawing_on(bare);
        // Set before set_drawn_size, so that the new scale of 0.75 reaches `s` before a picture is
        // opened.
        bare.rescaled = [&](double scale) { set_display_scale(s, ui, scale); };
        bare.set_drawn_size({600, 450});
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        QCOMPARE(bare.display().scale(), 0.75);
        start_afresh(s, ui, testing::gradient_picture(1600, 1200));
        const Picture& copy = display_copy_of(bare, s);
        QCOMPARE(QSize(copy.width, copy.height), QSize(600, 450));
        QImage image = shown(bare);
        // Exact equality for each pixel shows that the copy is not scaled or smoothed a second
        // time when drawn.
        QCOMPARE(image.size(), QSize(600, 450));
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < 600; ++x) QCOMPARE(image.pixel(x, y), rgb_of(copy, x, y));

        // Shown as 800 × 301 canvas pixels, 600 × 225.75 window pixels: the
        // copy is 600 × 226, put from (9.75, 5.25) at (10, 5).
        start_afresh(s, ui, testing::gradient_picture(962, 362));
        // Offset and stamp are written straight into the state, so update_canvas has to follow
        // before the canvas is read.
        s.picture_offset = {13, 7};
        s.overlays.push_back(testing::stamp_overlay(200, 100, 40, 20));
        update_canvas(s, ui);
        const Picture& odd = display_copy_of(bare, s);
        QCOMPARE(QSize(odd.width, odd.height), QSize(600, 226));
        image = shown(bare);
        // Background just outside the copy: the column left of 10, the row above 5, and row 231,
        // the first below its 226 rows.
        QCOMPARE(image.pixel(9, 100), qRgb(190, 190, 190));
        QCOMPARE(image.pixel(100, 4), qRgb(190, 190, 190));
        QCOMPARE(image.pixel(100, 5 + 226), qRgb(190, 190, 190));
        // Only 590 of the copy's 600 columns are compared, because it starts at column 10 and the
        // canvas ends at 600. The stamp's rectangle is left out, as it covers the copy there.
        for (int y = 0; y < 226; ++y)
            for (int x = 0; x < 590; ++x)
                if (!QRect(150, 75, 30, 15).contains(x + 10, y + 5))
                    QCOMPARE(image.pixel(x + 10, y + 5), rgb_of(odd, x, y));
        // The stamp's canvas place and size times 0.75: (200, 100) becomes (150, 75), and 40 × 20
        // becomes 30 × 15.
        QCOMPARE(ink_of(image, qRgb(0, 0, 255)), QRect(150, 75, 30, 15));
    }
};

}  // namespace ostrelu

int main(int argc, char** argv) {
    // The screen has to be this low: with enough free height the canvas keeps its 800 × 600, and
    // every_control_shows_at_once, which wants it narrower than 800, would fail.
    return ostrelu::testing::run_on_screen<ostrelu::SmallScreenTest>(
        ostrelu::testing::LAPTOP_SCREEN, argc, argv);
}

#include "small_screen_test.moc"
