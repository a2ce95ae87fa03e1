/*
 * Builds the editor's main window on a fresh state before each test and checks it from outside:
 * control positions, slider values, canvas pixels, scrolling, and what clicks, keys and drags do
 * to the state. Helpers find widgets by object name ("frame", "canvas", "page", "scroller") or by
 * the text the user sees, so a change to either breaks the lookup. Input goes to the widgets as
 * events, and the result is read from the grabbed canvas or from the state that the window shares
 * with the test. The canvas is gray until 初期化 gives it a white picture, so tests that change or
 * move a picture press that first.
 */
#include "window/main_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "document/editor_state.h"
#include "effects/effect_table.h"
#include "picture/vips_bridge.h"
#include "support/states.h"

namespace ostrelu {
namespace {

QWidget* frame_of(QWidget& root) {
    return root.findChild<QWidget*>(QStringLiteral("frame"));
}

// The control whose visible text (or, for a slider, accessible name) is `text`.
QWidget* control_named(QWidget& root, const QString& kind, const QString& text) {
    QWidget* frame = frame_of(root);
    if (kind == QLatin1String("button")) {
        for (auto* b : frame->findChildren<QPushButton*>())
            if (b->text() == text) return b;
    } else if (kind == QLatin1String("label")) {
        for (auto* l : frame->findChildren<QLabel*>())
            if (l->text() == text) return l;
    } else {
        // Every kind other than "button" and "label" ends here. A slider has no text of its own,
        // and the label with the same words is a separate control, hence the accessible name.
        for (auto* s : frame->findChildren<QSlider*>())
            if (s->accessibleName() == text) return s;
    }
    return nullptr;
}

// The grid cell holding `control`: row and column, or (-1, -1).
QPoint cell_of(QWidget& root, QWidget* control) {
    QWidget* frame = frame_of(root);
    // The grid knows only the frame's direct children, while a slider sits in a holder together
    // with its value label. Climbing to the child just under the frame finds the item that has a
    // cell; a control outside the frame ends at null and gives (-1, -1).
    QWidget* top = control;
    while (top && top->parentWidget() != frame) top = top->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    const int index = top && grid ? grid->indexOf(top) : -1;
    if (index < 0) return {-1, -1};
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    // Column first, as x, and row as y: expected cells must be built as QPoint(column, row) too.
    return {column, row};
}

// Renders the canvas widget to an image. Format_RGB32 makes each pixel opaque, so that pixel()
// compares equal to a qRgb() value.
QImage canvas_image(QWidget& root) {
    return root.findChild<QWidget*>(QStringLiteral("canvas"))
        ->grab()
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Samples every seventh pixel each way, 115 × 86 points on the 800 × 600 canvas. The steps end at
// x = 798 and y = 595, so the bottom right corner is read separately.
bool all_pixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != colour) return false;
    return image.pixel(image.width() - 1, image.height() - 1) == colour;
}

QRect in_root(QWidget& root, QWidget* w) {
    return QRect(w->mapTo(&root, QPoint(0, 0)), w->size());
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// _data, and calls init() and cleanup() around every run. No test depends on what another left
// behind.
class MainWindowTest : public QObject {
    Q_OBJECT

    EditorState state;
    // Declared after `state`, which the window works on by reference, so that it is destroyed
    // first.
    std::unique_ptr<QWidget> root;

  private Q_SLOTS:
    void init() {
        // Assigned in place while no window exists: cleanup() has already destroyed the one that
        // used the old contents.
        state = EditorState{};
        root = make_main_window(state);
        // The whole page, as on a screen large enough for it (the offscreen
        // screen is only 800 × 600).
        root->resize(root->sizeHint());
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    }
    void cleanup() { root.reset(); }

    void controls_sit_in_their_cells_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        const struct {
            const char* kind;
            const char* text;
            int row;
            int column;
        } table[] = {
            {"button", "開く", 0, 0},         {"button", "保存", 0, 1},
            {"button", "Undo", 0, 2},         {"button", "Redo", 0, 3},
            {"button", "戻る", 0, 4},         {"button", "初期化", 0, 5},
            {"button", "文字追加", 1, 0},     {"button", "スタンプ追加", 1, 1},
            {"button", "確定配置", 1, 2},     {"label", "明るさ", 2, 0},
            {"slider", "明るさ", 2, 1},       {"label", "コントラスト", 2, 2},
            {"slider", "コントラスト", 2, 3}, {"label", "彩度", 3, 0},
            {"slider", "彩度", 3, 1},         {"button", "90°回転", 4, 0},
            {"button", "左右反転", 4, 1},     {"button", "ぼかし", 4, 2},
            {"button", "シャープ", 4, 3},     {"button", "モノクロ", 5, 0},
            {"button", "セピア", 5, 1},
        };
        // The kind is part of the row's name because a slider and its label share their text.
        for (const auto& c : table)
            QTest::addRow("%s %s", c.kind, c.text)
                << QString::fromUtf8(c.kind) << QString::fromUtf8(c.text) << c.row << c.column;
    }

    void controls_sit_in_their_cells() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, row);
        QFETCH(int, column);
        QWidget* control = control_named(*root, kind, text);
        QVERIFY2(control, "the control exists");
        QCOMPARE(cell_of(*root, control), QPoint(column, row));
        // An empty accessible name passes, as the visible text then serves; one that is set must
        // equal the text.
        QCOMPARE(control->accessibleName().isEmpty() ? text : control->accessibleName(), text);
        QVERIFY(control->isVisible());

        // Centred in its cell; a slider together with the value it shows.
        auto* grid = qobject_cast<QGridLayout*>(frame_of(*root)->layout());
        const QRect cell = grid->cellRect(row, column);
        // The slider's parent holds the slider and its value, and that pair is what is centred,
        // not the slider alone.
        QWidget* whole = kind == QLatin1String("slider") ? control->parentWidget() : control;
        const QRect box(whole->mapTo(frame_of(*root), QPoint(0, 0)), whole->size());
        QVERIFY(cell.contains(box));
        // One pixel of play for odd remainders: a box 61 wide in a cell 100 wide starts at 19 or
        // 20, so its centre is 49 or 50 against the cell's 49.
        QVERIFY(qAbs(box.center().x() - cell.center().x()) <= 1);
        QVERIFY(qAbs(box.center().y() - cell.center().y()) <= 1);

        if (kind != QLatin1String("slider")) {
            QCOMPARE(control->font().family(), QStringLiteral("Arial"));
            QCOMPARE(control->font().pointSize(), 16);
        }
        if (kind == QLatin1String("button")) {
            const QFontMetrics metrics(control->font());
            // At least ten digits wide in the button's own font, so short texts such as 開く get a
            // full-sized button as well.
            QVERIFY(control->width() >= 10 * metrics.horizontalAdvance(QLatin1Char('0')));
            // Room for three pixels on either side of the button.
            QVERIFY(cell.width() >= control->width() + 2 * 3);
        }
    }

    // The expected counts follow the effect and slider tables, so a new effect passes here once it
    // has a button. Its position is checked only if it also gets a row in
    // controls_sit_in_their_cells_data().
    void panel_has_nothing_else() {
        QWidget* frame = frame_of(*root);
        // Nine buttons of the editor's own, and one for each effect and slider.
        QCOMPARE(frame->findChildren<QPushButton*>().size(), 9 + std::ssize(ONE_CLICK_EFFECTS));
        QCOMPARE(frame->findChildren<QSlider*>().size(), std::ssize(TONE_SLIDERS));
        QVERIFY(root->findChildren<QMenuBar*>().isEmpty());
        QCOMPARE(root->windowTitle(), QStringLiteral("Ostrelu"));
    }

    void sliders_start_low_in_tenths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lowest");
        // Slider positions are tenths: 1 stands for 0.1. Only 彩度 goes down to 0.
        QTest::newRow("明るさ") << "明るさ" << 1;
        QTest::newRow("コントラスト") << "コントラスト" << 1;
        QTest::newRow("彩度") << "彩度" << 0;
    }

    void sliders_start_low_in_tenths() {
        QFETCH(QString, name);
        QFETCH(int, lowest);
        auto* slider = qobject_cast<QSlider*>(control_named(*root, "slider", name));
        QVERIFY(slider);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->width(), 200);
        QCOMPARE(slider->minimum(), lowest);
        QCOMPARE(slider->maximum(), 20);
        QCOMPARE(slider->value(), lowest);
        QCOMPARE(slider->singleStep(), 1);

        // The value is shown beside the slider, in the slider's units.
        auto* shown = root->findChild<QLabel*>(slider->objectName() + QStringLiteral("_value"));
        QVERIFY(shown && shown->isVisible());
        // One decimal is kept even for zero: position 0 reads "0.0", position 1 reads "0.1".
        QCOMPARE(shown->text(), QString::number(lowest / 10.0, 'f', 1));
        slider->setValue(13);
        QCOMPARE(shown->text(), QStringLiteral("1.3"));
    }

    void canvas_is_gray_and_panel_below_it() {
        QWidget* canvas = root->findChild<QWidget*>(QStringLiteral("canvas"));
        QCOMPARE(canvas->size(), QSize(800, 600));
        QCOMPARE(canvas->accessibleName(), QStringLiteral("キャンバス"));
        QVERIFY(all_pixels(canvas_image(*root), qRgb(190, 190, 190)));

        const QRect c = in_root(*root, canvas);
        const QRect f = in_root(*root, frame_of(*root));
        QCOMPARE(c.top(), 10);
        // QRect::right() is the last pixel inside, so the free space to the right is width - 1 -
        // right.
        QVERIFY(c.left() >= 10 && root->width() - 1 - c.right() >= 10);
        // bottom() is inclusive as well: a canvas 600 high from y = 10 ends at 609, and the panel
        // starts at 609 + 1 + 10 + 5 = 625.
        QCOMPARE(f.top(), c.bottom() + 1 + 10 + 5);

        // Resizing grows neither; both stay centred.
        const QSize panel = f.size();
        const QSize before = root->size();
        root->resize(before + QSize(300, 200));
        // The window system may apply a resize later, and the layout follows only after that, so
        // both are awaited before positions are read again.
        QVERIFY(QTest::qWaitFor([&] { return root->size() == before + QSize(300, 200); }));
        QApplication::processEvents();
        const QRect c2 = in_root(*root, canvas);
        const QRect f2 = in_root(*root, frame_of(*root));
        QCOMPARE(c2.size(), QSize(800, 600));
        QCOMPARE(f2.size(), panel);
        QVERIFY(qAbs(c2.center().x() - root->width() / 2) <= 1);
        QVERIFY(qAbs(f2.center().x() - root->width() / 2) <= 1);
        QCOMPARE(c2.top(), 10);
        QCOMPARE(f2.top(), c2.bottom() + 1 + 15);
    }

    // Six rows of controls under the 800 × 600 canvas fit a 1366 × 768 screen
    // and a 1920 × 1080 one at 125 % (1536 × 816 including the title bar).
    void window_fits_a_laptop_screen() {
        const QSize whole = root->sizeHint();
        QVERIFY2(whole.height() <= 770, qPrintable(QString::number(whole.height())));
        QVERIFY2(whole.width() <= 1366, qPrintable(QString::number(whole.width())));
        // The minimum must stay well below the size of the page, or the window could not be made
        // small enough to scroll.
        QVERIFY(root->minimumSizeHint().height() <= 400);
        QVERIFY(root->minimumSizeHint().width() <= 600);
    }

    // Where the screen is smaller than the window, the page scrolls: the canvas
    // keeps its size and no control is drawn over it.
    void small_window_scrolls_the_page_data() {
        QTest::addColumn<QSize>("size");
        // A default QSize is invalid and marks the row that leaves the window at the size it opens
        // with.
        QTest::newRow("as opened on an 800 × 600 screen") << QSize();
        QTest::newRow("forced small") << QSize(500, 300);
        QTest::newRow("low only") << QSize(780, 500);
    }

    void small_window_scrolls_the_page() {
        QFETCH(QSize, size);
        // init() stretched its window to the whole page. A new one is needed to see the size the
        // window chooses for itself.
        root.reset();
        root = make_main_window(state);
        if (size.isValid()) root->resize(size);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        if (!size.isValid()) {
            const QSize room = root->screen()->availableGeometry().size();
            QVERIFY(root->width() <= room.width() && root->height() <= room.height());
        }

        QWidget* canvas = root->findChild<QWidget*>(QStringLiteral("canvas"));
        QWidget* page = root->findChild<QWidget*>(QStringLiteral("page"));
        QCOMPARE(canvas->size(), QSize(800, 600));
        const QRect on_page(canvas->mapTo(page, QPoint(0, 0)), canvas->size());
        // The search goes through all levels, so value labels and slider holders are tested
        // against the canvas too.
        const auto controls = frame_of(*root)->findChildren<QWidget*>();
        QVERIFY(!controls.isEmpty());
        for (QWidget* control : controls) {
            // Measured on the page rather than in the window, so the scroll position has no
            // influence.
            const QRect box(control->mapTo(page, QPoint(0, 0)), control->size());
            QVERIFY2(!box.intersects(on_page), qPrintable(control->objectName()));
        }

        // The last row can be scrolled into view.
        auto* scroller = root->findChild<QScrollArea*>(QStringLiteral("scroller"));
#ifdef _WIN32
        // Only the row with the opening size is skipped, and only from here on: the overlap checks
        // above have run for it.
        if (!size.isValid())
            QSKIP("needs an 800 x 600 screen, which the windows platform cannot make");
#endif
        QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
        QWidget* last = control_named(*root, "button", QStringLiteral("セピア"));
        scroller->ensureWidgetVisible(last);
        QApplication::processEvents();
        // Measured after scrolling, in the viewport's coordinates: the whole button must be
        // inside, not just an edge.
        const QRect shown(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(scroller->viewport()->rect().contains(shown));
    }

    // A wheel notch meant for the page scrolls it wherever the pointer is,
    // also over a slider, which keeps its value: the picture and the history
    // stay as they were. The keys still move the slider.
    void wheel_over_a_slider_scrolls_the_page() {
        // Lower than the page, so that the vertical scroll bar has somewhere to go.
        root->resize(780, 500);
        QTRY_COMPARE(root->size(), QSize(780, 500));
        // With a picture present, a slider change becomes a step in the history, which the checks
        // below count.
        QTest::mouseClick(qobject_cast<QPushButton*>(control_named(*root, "button", "初期化")),
                          Qt::LeftButton);
        auto* scroller = root->findChild<QScrollArea*>(QStringLiteral("scroller"));
        for (const QString& name : {QStringLiteral("明るさ"), QStringLiteral("彩度")}) {
            auto* slider = qobject_cast<QSlider*>(control_named(*root, "slider", name));
            scroller->ensureWidgetVisible(slider);
            QApplication::processEvents();
            // Taken anew for each slider, since the key press at the end of the previous round
            // added a step.
            const testing::StateSnapshot before = testing::snapshot(state);
            const int value = slider->value();
            const int scrolled = scroller->verticalScrollBar()->value();
            // The notch below scrolls up, which shows only if the page is already scrolled down.
            // Bringing a slider from under the canvas into view does that.
            QVERIFY(scrolled > 0);
            const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
            // An angle of 120 is one notch away from the user, towards the top of the page.
            QWheelEvent notch(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // As from the window system: only such wheel events go on to the
            // widgets around the one under the pointer (sendEvent would make
            // it synthetic again).
            QSpontaneKeyEvent::setSpontaneous(&notch);
            QApplication::instance()->notify(slider, &notch);
            QCOMPARE(slider->value(), value);
            QVERIFY(testing::snapshot(state) == before);
            QVERIFY(scroller->verticalScrollBar()->value() < scrolled);

            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Right);
            QCOMPARE(slider->value(), value + 1);
            // One key press moves the slider by a tenth and adds exactly one step.
            QCOMPARE(state.history.steps().size(), before.history.steps.size() + 1);
        }
    }

    void reset_then_brightness_shows_on_the_canvas() {
        auto* reset = qobject_cast<QPushButton*>(control_named(*root, "button", "初期化"));
        QTest::mouseClick(reset, Qt::LeftButton);
        QVERIFY(all_pixels(canvas_image(*root), qRgb(255, 255, 255)));

        // Half brightness: 255 × 0.5 truncated.
        auto* brightness = qobject_cast<QSlider*>(control_named(*root, "slider", "明るさ"));
        brightness->setValue(5);
        QVERIFY(all_pixels(canvas_image(*root), qRgb(127, 127, 127)));

        // A single Undo is enough, because one change of the slider is one step.
        QTest::mouseClick(qobject_cast<QPushButton*>(control_named(*root, "button", "Undo")),
                          Qt::LeftButton);
        QVERIFY(all_pixels(canvas_image(*root), qRgb(255, 255, 255)));
    }

    // A press and drag on the canvas reach the gestures: the picture pans.
    void dragging_the_canvas_pans_the_picture() {
        QTest::mouseClick(qobject_cast<QPushButton*>(control_named(*root, "button", "初期化")),
                          Qt::LeftButton);
        QWidget* canvas = root->findChild<QWidget*>(QStringLiteral("canvas"));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // Built by hand so that the left button counts as held during the motion, which makes it a
        // drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 140),
                         canvas->mapToGlobal(QPointF(130, 140)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(130, 140));
        // The offset is the pointer's way from press to release: 130 - 100 and 140 - 100.
        QCOMPARE(state.picture_offset, (Point{30, 40}));
        const QImage image = canvas_image(*root);
        // The picture's left edge is now at x = 30, so x = 29 shows the gray behind it, and (30,
        // 40) is the picture's first pixel.
        QCOMPARE(image.pixel(29, 100), qRgb(190, 190, 190));
        QCOMPARE(image.pixel(30, 40), qRgb(255, 255, 255));
    }
};

}  // namespace ostrelu

// The application exists before the test object and outlives it, as Qt requires of widgets. The
// exit code is qExec()'s result, zero only if no test failed.
int main(int argc, char** argv) {
    ostrelu::start_vips();
    QApplication app(argc, argv);
    ostrelu::MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
