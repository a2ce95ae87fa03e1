#include "window/main_window.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <numeric>
#include <string_view>

#include "document/edits.h"
#include "document/flatten.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/save.h"
#include "document/view.h"
#include "overlays/add.h"
#include "overlays/gestures.h"
#include "window/canvas.h"
#include "window/dialogs.h"
#include "window/fonts.h"
#include "window/handler.h"

namespace ostrelu {

namespace {

using Command = void (*)(EditorState&, const Callbacks&);

struct ButtonControl {
    int row;
    int column;
    const char* text;
    const char* name;
    Command command;
};

constexpr ButtonControl BUTTONS[] = {
    {0, 0, "開く", "open_image", open_image},
    {0, 1, "保存", "save_image", save_image},
    {0, 2, "Undo", "undo", undo},
    {0, 3, "Redo", "redo", redo},
    {0, 4, "戻る", "revert_last", revert_last},
    {0, 5, "初期化", "reset_all", reset_all},
    {1, 0, "文字追加", "add_text", add_text},
    {1, 1, "スタンプ追加", "add_stamp", add_stamp},
    {1, 2, "確定配置", "commit_objects", commit_objects},
};

// The one-click effects' buttons, by the effect's name; they sit in the
// effects' order, four to a row, from row 4.
struct EffectLabel {
    const char* name;
    const char* text;
};

constexpr EffectLabel EFFECT_LABELS[] = {
    {"rotate_left", "90°回転"},    {"flip_horizontal", "左右反転"}, {"apply_blur", "ぼかし"},
    {"apply_sharpen", "シャープ"}, {"apply_grayscale", "モノクロ"}, {"apply_sepia", "セピア"},
};
constexpr int FIRST_EFFECT_ROW = 4;
constexpr int EFFECTS_PER_ROW = 4;

// The tone sliders' labels and their lowest value, in tenths (the highest is
// 2.0), by the slider's name; they sit in the sliders' order, two to a row,
// from row 2, each label with its slider in the next column.
struct SliderLabel {
    const char* name;
    const char* text;
    int lowest;
};

constexpr SliderLabel SLIDER_LABELS[] = {
    {"adjust_brightness", "明るさ", 1},
    {"adjust_contrast", "コントラスト", 1},
    {"adjust_colour", "彩度", 0},
};
constexpr int FIRST_SLIDER_ROW = 2;
constexpr int SLIDERS_PER_ROW = 2;

// Exactly one label for each row of `table`, and none for a row it lacks.
template <class Row, std::size_t rows, class Label, std::size_t labels>
consteval bool labelled_one_to_one(const Row (&table)[rows], const Label (&texts)[labels]) {
    if (rows != labels) return false;
    for (const Row& row : table) {
        int found = 0;
        for (const Label& label : texts) found += std::string_view(label.name) == row.name;
        if (found != 1) return false;
    }
    return true;
}
static_assert(labelled_one_to_one(ONE_CLICK_EFFECTS, EFFECT_LABELS),
              "every one-click effect needs exactly one button label here");
static_assert(labelled_one_to_one(TONE_SLIDERS, SLIDER_LABELS),
              "every tone slider needs exactly one label here");

template <class Label, std::size_t labels>
constexpr const Label& label_of(const Label (&texts)[labels], std::string_view name) {
    for (const Label& label : texts)
        if (name == label.name) return label;
    return texts[0];  // not reached: every name has its label (checked above)
}

constexpr int SLIDER_LENGTH = 200;
constexpr int SLIDER_STEPS_PER_UNIT = 10;
constexpr int BUTTON_WIDTH_IN_CHARACTERS = 10;
constexpr int BUTTON_SIDE_SPACE = 3;
constexpr int SLIDER_VALUE_SPACE = 4;

// Space around the canvas, and above and below the control panel.
constexpr int CANVAS_SPACE = 10;
constexpr int PANEL_SPACE = 5;
// The lowest free screen height on which the canvas is drawn small enough for
// every control to show without scrolling.
constexpr int LOWEST_FITTED_HEIGHT = 650;

// What every handler shares: the one editor state and the real dialogs.
struct Wiring {
    EditorState& state;
    Callbacks ui;
};

// Every command the controls start: the pictures that the history makes
// ahead stop first, so that the command has the processor, the memory and
// the history's cache to itself, whatever it does.
template <typename Body>
void run_editor_command(const char* name, Wiring& wiring, Body&& body) {
    run_command(name, [&] {
        wiring.state.history.pause_making_ahead();
        body();
    });
}

// A push button as tall as a line of its font and no taller, so that six rows
// of controls under the canvas still fit a laptop's screen. The style would
// centre the whole line (internal leading and descent included) in the little
// room left inside the frame, which puts the ink against the top edge; the
// text's own ink is centred instead.
class CompactButton : public QPushButton {
  public:
    explicit CompactButton(const QString& text) : QPushButton(text) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString text = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QFontMetrics metrics(font());
        const QRect ink = metrics.tightBoundingRect(text);
        int baseline = (height() - ink.height()) / 2 - ink.top();
        if (isDown())
            baseline += style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
        const int left = (width() - metrics.horizontalAdvance(text)) / 2;
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.drawText(QPoint(left, baseline), text);
    }
};

// Ten characters of the font's average width (that of "0"), as the button's
// text area; a longer text widens the button rather than being cut off.
int button_width(const QPushButton& button) {
    const QFontMetrics metrics(button.font());
    const int text_width =
        std::max(BUTTON_WIDTH_IN_CHARACTERS * metrics.horizontalAdvance(QLatin1Char('0')),
                 metrics.horizontalAdvance(button.text()));
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QSize contents(text_width, metrics.height());
    return button.style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, contents, &button)
        .width();
}

using Action = std::function<void(EditorState&, const Callbacks&)>;

QWidget* button_cell(const char* text, const char* name, Action command,
                     const std::shared_ptr<Wiring>& wiring) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(BUTTON_SIDE_SPACE, 0, BUTTON_SIDE_SPACE, 0);
    auto* button = new CompactButton(QString::fromUtf8(text));
    button->setObjectName(QString::fromUtf8(name));
    button->setAccessibleName(button->text());
    button->setFont(control_font());
    button->setAutoDefault(false);
    button->setFixedWidth(button_width(*button));
    button->setFixedHeight(QFontMetrics(button->font()).height());
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [wiring, name, command] {
        run_editor_command(name, *wiring, [&] { command(wiring->state, wiring->ui); });
    });
    return cell;
}

// A tone slider that leaves the mouse wheel to the page: a notch turned to
// scroll the page must not change the picture and record a step where a
// slider passes under the pointer. Dragging, clicking and the keys move it as
// any slider.
class WheelPassingSlider : public QSlider {
  public:
    WheelPassingSlider() : QSlider(Qt::Horizontal) {}

  protected:
    // Ignored, the notch goes on to the page, which scrolls.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QLabel* slider_label(const SliderLabel& slider) {
    auto* label = new QLabel(QString::fromUtf8(slider.text));
    label->setObjectName(QString::fromUtf8(slider.name) + QStringLiteral("_label"));
    label->setFont(control_font());
    label->setContentsMargins(0, 0, 0, 0);
    label->setFixedHeight(QFontMetrics(label->font()).height());
    return label;
}

QString slider_text(int tenths) {
    return QString::number(static_cast<double>(tenths) / SLIDER_STEPS_PER_UNIT, 'f', 1);
}

// Wide enough for any value the slider shows ("0.0" to "2.0"), so that the
// cell keeps its width while the value changes.
int value_width(const QLabel& value) {
    const QFontMetrics metrics(value.font());
    return std::max(metrics.horizontalAdvance(QStringLiteral("0.0")),
                    metrics.horizontalAdvance(QStringLiteral("2.0"))) +
           2;
}

// The slider with its current value shown beside its groove, which keeps the
// row as low as the labels and buttons next to it.
QWidget* slider_cell(const ToneSlider& tone, const SliderLabel& label,
                     const std::shared_ptr<Wiring>& wiring) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SLIDER_VALUE_SPACE);
    auto* value = new QLabel(slider_text(label.lowest));
    value->setObjectName(QString::fromUtf8(label.name) + QStringLiteral("_value"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFixedWidth(value_width(*value));
    auto* slider = new WheelPassingSlider;
    slider->setObjectName(QString::fromUtf8(label.name));
    slider->setAccessibleName(QString::fromUtf8(label.text));
    slider->setRange(label.lowest, 2 * SLIDER_STEPS_PER_UNIT);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(label.lowest);
    slider->setFixedWidth(SLIDER_LENGTH);
    row->addWidget(slider);
    row->addWidget(value);
    QObject::connect(slider, &QSlider::valueChanged, slider, [wiring, &tone, value](int tenths) {
        value->setText(slider_text(tenths));
        const double factor = static_cast<double>(tenths) / SLIDER_STEPS_PER_UNIT;
        run_editor_command(tone.name, *wiring,
                           [&] { adjust_tone(wiring->state, wiring->ui, tone, factor); });
    });
    return cell;
}

QWidget* control_panel(const std::shared_ptr<Wiring>& wiring) {
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (const ButtonControl& control : BUTTONS)
        grid->addWidget(button_cell(control.text, control.name, control.command, wiring),
                        control.row, control.column, Qt::AlignCenter);
    for (std::size_t i = 0; i < std::size(ONE_CLICK_EFFECTS); ++i) {
        const OneClickEffect& effect = ONE_CLICK_EFFECTS[i];
        const auto place = static_cast<int>(i);
        const Action command = [&effect](EditorState& s, const Callbacks& ui) {
            apply_effect(s, ui, effect);
        };
        grid->addWidget(
            button_cell(label_of(EFFECT_LABELS, effect.name).text, effect.name, command, wiring),
            FIRST_EFFECT_ROW + place / EFFECTS_PER_ROW, place % EFFECTS_PER_ROW, Qt::AlignCenter);
    }
    for (std::size_t i = 0; i < std::size(TONE_SLIDERS); ++i) {
        const ToneSlider& tone = TONE_SLIDERS[i];
        const SliderLabel& label = label_of(SLIDER_LABELS, tone.name);
        const int row = FIRST_SLIDER_ROW + static_cast<int>(i) / SLIDERS_PER_ROW;
        const int column = 2 * (static_cast<int>(i) % SLIDERS_PER_ROW);
        grid->addWidget(slider_label(label), row, column, Qt::AlignCenter);
        grid->addWidget(slider_cell(tone, label, wiring), row, column + 1, Qt::AlignCenter);
    }
    return frame;
}

// A row that keeps `widget` at its own size, centred across the window.
QHBoxLayout* centred_row(QWidget* widget, int side_space) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(side_space, 0, side_space, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

void bind_pointer(CanvasView& canvas, const std::shared_ptr<Wiring>& wiring) {
    canvas.pressed = [wiring](Point pointer, bool shift, bool control) {
        run_gesture("on_click",
                    [&] { on_click(wiring->state, wiring->ui, pointer, shift, control); });
    };
    canvas.dragged = [wiring](Point pointer) {
        run_gesture("on_drag", [&] { on_drag(wiring->state, wiring->ui, pointer); });
    };
    canvas.released = [wiring] {
        run_gesture("on_release", [&] { on_release(wiring->state, wiring->ui); });
    };
    canvas.rescaled = [wiring](double display_scale) {
        run_handler("set_display_scale",
                    [&] { set_display_scale(wiring->state, wiring->ui, display_scale); });
    };
}

// Shows the whole page when the window is large enough for it, and scrolls it
// when the screen is smaller than the page: the canvas keeps its size and
// nothing is drawn over it. Asks for the whole page as its size.
class PageScroller : public QScrollArea {
  public:
    PageScroller() {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }

    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
};

// How much of the screen's height the window's frame takes: as the window
// system tells for the window where it can before the window is shown (as on
// Windows), and at least the style's title bar.
int frame_height(QWidget& root) {
    int height = root.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    root.winId();  // the native window, whose frame the system may know already
    if (const QWindow* window = root.windowHandle()) {
        const QMargins frame = window->frameMargins();
        height = std::max(height, frame.top() + frame.bottom());
    }
    return height;
}

// The window's first size: the whole page, or as much as the screen's free
// area holds below the frame, with room for the scroll bar that then
// appears, so that only one direction scrolls where one is enough.
QSize window_size(const QWidget& root, int frame) {
    QSize size = root.sizeHint();
    const QScreen* screen = root.screen();
    if (!screen) return size;
    const QSize room = screen->availableGeometry().size() - QSize(0, frame);
    const int bar = root.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool too_high = size.height() > room.height();
    if (size.width() > room.width()) size.rheight() += bar;
    if (too_high) size.rwidth() += bar;
    return size.boundedTo(room);
}

// Keeps the window on the screen's free area as it is first shown. The
// system places a new window where it likes (Wine put the framed window,
// 982 × 791, 193 pixels down a screen 912 high), while this window is made as
// high as the free area allows: placed low, its last row of controls would
// lie below the screen's edge, out of reach.
class FirstPlacement : public QObject {
  public:
    explicit FirstPlacement(QWidget& window) : QObject(&window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show && !placed_) {
            placed_ = true;
            // Once the show is done: as the Show event arrives, the system
            // has not yet given the window its size.
            QTimer::singleShot(0, &window_, [window = &window_] { keep_on_screen(*window); });
        }
        return false;
    }

  private:
    QWidget& window_;
    bool placed_ = false;
};

}  // namespace

QPoint placed_on(const QRect& frame, const QRect& available) {
    const auto along = [](int start, int length, int first, int room) {
        return std::max(first, std::min(start, first + room - length));
    };
    return {along(frame.left(), frame.width(), available.left(), available.width()),
            along(frame.top(), frame.height(), available.top(), available.height())};
}

void keep_on_screen(QWidget& window) {
    QWindow* native = window.windowHandle();
    const QScreen* screen = window.screen();
    if (!native || !screen) return;
    const QRect frame = native->frameGeometry();
    const QPoint shift = placed_on(frame, screen->availableGeometry()) - frame.topLeft();
    if (!shift.isNull()) native->setPosition(native->position() + shift);
}

std::unique_ptr<QWidget> make_main_window(EditorState& s) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("root"));
    root->setWindowTitle(QStringLiteral("Ostrelu"));

    auto* canvas = new CanvasView;
    canvas->setObjectName(QStringLiteral("canvas"));
    auto wiring = std::make_shared<Wiring>(Wiring{s, make_callbacks(root.get(), canvas)});
    bind_pointer(*canvas, wiring);
    QWidget* panel = control_panel(wiring);

    // The canvas takes its size before it joins the page: the layouts of a
    // window not yet shown keep the size hints that they have.
    const int frame = frame_height(*root);
    if (const QScreen* screen = root->screen())
        canvas->set_drawn_size(
            fit_canvas(screen->availableGeometry().height(), frame, panel->sizeHint().height()));
    // The screen the window opens on; the canvas reports later changes.
    canvas->display().set_scale(root->devicePixelRatioF() * canvas->drawn_scale());

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, CANVAS_SPACE, 0, PANEL_SPACE);
    column->setSpacing(0);
    column->addLayout(centred_row(canvas, CANVAS_SPACE));
    column->addSpacing(CANVAS_SPACE + PANEL_SPACE);
    column->addLayout(centred_row(panel, 0));
    // Extra height goes below the panel; nothing grows.
    column->addStretch(1);

    auto* scroller = new PageScroller;
    scroller->setObjectName(QStringLiteral("scroller"));
    scroller->setWidget(page);
    auto* whole = new QVBoxLayout(root.get());
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroller);
    root->resize(window_size(*root, frame));
    root->installEventFilter(new FirstPlacement(*root));
    return root;
}

QSize fit_canvas(int available_height, int frame_height, int panel_height) {
    // Sizes of exactly the canvas's shape, in steps of 4 × 3 pixels: 200
    // steps make the whole canvas.
    constexpr int steps = std::gcd(CANVAS_SIZE.width, CANVAS_SIZE.height);
    constexpr QSize step(CANVAS_SIZE.width / steps, CANVAS_SIZE.height / steps);
    const int around = frame_height + 2 * CANVAS_SPACE + 2 * PANEL_SPACE + panel_height;
    const auto steps_within = [&](int height) {
        return std::max(0, height - around) / step.height();
    };
    const int lowest = std::max(1, steps_within(LOWEST_FITTED_HEIGHT));
    const int fitted = std::min(steps, std::max(lowest, steps_within(available_height)));
    return step * fitted;
}

}  // namespace ostrelu
