#include "window/main_window.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "document/flatten.h"
#include "document/history.h"
#include "document/open.h"
#include "document/view.h"
#include "effects/effects.h"
#include "overlays/overlays.h"
#include "window/canvas.h"
#include "window/dialogs.h"
#include "window/fonts.h"
#include "window/handler.h"

namespace ostrelu {

namespace {

using Command = void (*)(EditorState&, const Callbacks&);
using SliderCommand = void (*)(EditorState&, const Callbacks&, double);

struct ButtonControl {
    int row;
    int column;
    const char* text;
    const char* name;
    Command command;
};

struct SliderControl {
    int row;
    int label_column;  // the slider sits in the next column
    const char* label;
    const char* name;
    int lowest;  // in tenths; the highest is 2.0
    SliderCommand command;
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
    {4, 0, "90°回転", "rotate_left", rotate_left},
    {4, 1, "左右反転", "flip_horizontal", flip_horizontal},
    {4, 2, "ぼかし", "apply_blur", apply_blur},
    {4, 3, "シャープ", "apply_sharpen", apply_sharpen},
    {5, 0, "モノクロ", "apply_grayscale", apply_grayscale},
    {5, 1, "セピア", "apply_sepia", apply_sepia},
};

constexpr SliderControl SLIDERS[] = {
    {2, 0, "明るさ", "adjust_brightness", 1, adjust_brightness},
    {2, 2, "コントラスト", "adjust_contrast", 1, adjust_contrast},
    {3, 0, "彩度", "adjust_colour", 0, adjust_colour},
};

constexpr int SLIDER_LENGTH = 200;
constexpr int SLIDER_STEPS_PER_UNIT = 10;
constexpr int BUTTON_WIDTH_IN_CHARACTERS = 10;
constexpr int BUTTON_SIDE_SPACE = 3;
constexpr int SLIDER_VALUE_SPACE = 4;

// What every handler shares: the one editor state and the real dialogs.
struct Wiring {
    EditorState& state;
    Callbacks ui;
};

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
        if (isDown()) baseline += style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this);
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

QWidget* button_cell(const ButtonControl& control, const std::shared_ptr<Wiring>& wiring) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(BUTTON_SIDE_SPACE, 0, BUTTON_SIDE_SPACE, 0);
    auto* button = new CompactButton(QString::fromUtf8(control.text));
    button->setObjectName(QString::fromUtf8(control.name));
    button->setAccessibleName(button->text());
    button->setFont(control_font());
    button->setAutoDefault(false);
    button->setFixedWidth(button_width(*button));
    button->setFixedHeight(QFontMetrics(button->font()).height());
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [wiring, control] {
        run_command(control.name, [&] { control.command(wiring->state, wiring->ui); });
    });
    return cell;
}

QLabel* slider_label(const SliderControl& control) {
    auto* label = new QLabel(QString::fromUtf8(control.label));
    label->setObjectName(QString::fromUtf8(control.name) + QStringLiteral("_label"));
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
QWidget* slider_cell(const SliderControl& control, const std::shared_ptr<Wiring>& wiring) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SLIDER_VALUE_SPACE);
    auto* value = new QLabel(slider_text(control.lowest));
    value->setObjectName(QString::fromUtf8(control.name) + QStringLiteral("_value"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFixedWidth(value_width(*value));
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromUtf8(control.name));
    slider->setAccessibleName(QString::fromUtf8(control.label));
    slider->setRange(control.lowest, 2 * SLIDER_STEPS_PER_UNIT);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(control.lowest);
    slider->setFixedWidth(SLIDER_LENGTH);
    row->addWidget(slider);
    row->addWidget(value);
    QObject::connect(slider, &QSlider::valueChanged, slider, [wiring, control, value](int tenths) {
        value->setText(slider_text(tenths));
        const double factor = static_cast<double>(tenths) / SLIDER_STEPS_PER_UNIT;
        run_command(control.name, [&] { control.command(wiring->state, wiring->ui, factor); });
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
        grid->addWidget(button_cell(control, wiring), control.row, control.column, Qt::AlignCenter);
    for (const SliderControl& control : SLIDERS) {
        grid->addWidget(slider_label(control), control.row, control.label_column, Qt::AlignCenter);
        grid->addWidget(slider_cell(control, wiring), control.row, control.label_column + 1,
                        Qt::AlignCenter);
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
        run_handler("on_click",
                    [&] { on_click(wiring->state, wiring->ui, pointer, shift, control); });
    };
    canvas.dragged = [wiring](Point pointer) {
        run_handler("on_drag", [&] { on_drag(wiring->state, wiring->ui, pointer); });
    };
    canvas.released = [wiring] {
        run_handler("on_release", [&] { on_release(wiring->state, wiring->ui); });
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

// The window's first size: the whole page, or as much as the screen's free
// area holds below a title bar, with room for the scroll bar that then
// appears, so that only one direction scrolls where one is enough.
QSize window_size(const QWidget& root) {
    QSize size = root.sizeHint();
    const QScreen* screen = root.screen();
    if (!screen) return size;
    const int title_bar = root.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize room = screen->availableGeometry().size() - QSize(0, title_bar);
    const int bar = root.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool too_high = size.height() > room.height();
    if (size.width() > room.width()) size.rheight() += bar;
    if (too_high) size.rwidth() += bar;
    return size.boundedTo(room);
}

}  // namespace

std::unique_ptr<QWidget> make_main_window(EditorState& s) {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("root"));
    root->setWindowTitle(QStringLiteral("Ostrelu"));

    auto* canvas = new CanvasView;
    canvas->setObjectName(QStringLiteral("canvas"));
    auto wiring = std::make_shared<Wiring>(Wiring{s, make_callbacks(root.get(), canvas)});
    bind_pointer(*canvas, wiring);
    // The screen the window opens on; the canvas reports later changes.
    s.display_scale = root->devicePixelRatioF();

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 10, 0, 5);
    column->setSpacing(0);
    column->addLayout(centred_row(canvas, 10));
    column->addSpacing(10 + 5);
    column->addLayout(centred_row(control_panel(wiring), 0));
    // Extra height goes below the panel; nothing grows.
    column->addStretch(1);

    auto* scroller = new PageScroller;
    scroller->setObjectName(QStringLiteral("scroller"));
    scroller->setWidget(page);
    auto* whole = new QVBoxLayout(root.get());
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroller);
    root->resize(window_size(*root));
    return root;
}

}  // namespace ostrelu
