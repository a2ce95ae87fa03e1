#include "window/main_window.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "document/flatten.h"
#include "document/history.h"
#include "document/open.h"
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

// What every handler shares: the one editor state and the real dialogs.
struct Wiring {
    EditorState& state;
    Callbacks ui;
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
    auto* button = new QPushButton(QString::fromUtf8(control.text));
    button->setObjectName(QString::fromUtf8(control.name));
    button->setAccessibleName(button->text());
    button->setFont(control_font());
    button->setAutoDefault(false);
    button->setFixedWidth(button_width(*button));
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, [wiring, control] {
        run_handler(control.name, [&] { control.command(wiring->state, wiring->ui); });
    });
    return cell;
}

QLabel* slider_label(const SliderControl& control) {
    auto* label = new QLabel(QString::fromUtf8(control.label));
    label->setObjectName(QString::fromUtf8(control.name) + QStringLiteral("_label"));
    label->setFont(control_font());
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

QString slider_text(int tenths) {
    return QString::number(static_cast<double>(tenths) / SLIDER_STEPS_PER_UNIT, 'f', 1);
}

// The slider with its current value shown above its groove.
QWidget* slider_cell(const SliderControl& control, const std::shared_ptr<Wiring>& wiring) {
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* value = new QLabel(slider_text(control.lowest));
    value->setObjectName(QString::fromUtf8(control.name) + QStringLiteral("_value"));
    value->setAlignment(Qt::AlignHCenter);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromUtf8(control.name));
    slider->setAccessibleName(QString::fromUtf8(control.label));
    slider->setRange(control.lowest, 2 * SLIDER_STEPS_PER_UNIT);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setValue(control.lowest);
    slider->setFixedWidth(SLIDER_LENGTH);
    column->addWidget(value);
    column->addWidget(slider);
    QObject::connect(slider, &QSlider::valueChanged, slider, [wiring, control, value](int tenths) {
        value->setText(slider_text(tenths));
        const double factor = static_cast<double>(tenths) / SLIDER_STEPS_PER_UNIT;
        run_handler(control.name, [&] { control.command(wiring->state, wiring->ui, factor); });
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

    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 10, 0, 5);
    column->setSpacing(0);
    column->addLayout(centred_row(canvas, 10));
    column->addSpacing(10 + 5);
    column->addLayout(centred_row(control_panel(wiring), 0));
    // Extra height goes below the panel; nothing grows.
    column->addStretch(1);
    return root;
}

}  // namespace ostrelu
