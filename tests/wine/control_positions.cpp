// Prints where the main window's controls are, for the end-to-end session that
// drives the installed program under Wine with the pointer: one line per
// control, "name x y width height label", with the centre (x, y) measured from the
// top-left corner of the window's client area (without title bar and borders,
// as the X window that Wine makes for it when no window manager draws them),
// in device pixels. The window is the program's own, made the same way, on
// the same screen. A slider has a second line, "name_handle ...", for its
// handle where it stands: a click there gives it the keyboard without moving it.
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <cstdio>

#include "document/editor_state.h"
#include "picture/vips_bridge.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
    ostrelu::start_vips();
    ostrelu::EditorState state;
    QApplication app(argc, argv);
    const auto window = ostrelu::make_main_window(state);
    window->show();
    QTimer::singleShot(1500, [&] {
        const qreal ratio = window->devicePixelRatioF();
        auto print = [&](const QWidget& widget, const QString& name, const QRect& rect,
                         const QString& label) {
            const QPoint centre = widget.mapTo(window.get(), rect.center());
            std::printf("%s %d %d %d %d %s\n", name.toUtf8().constData(),
                        qRound(centre.x() * ratio), qRound(centre.y() * ratio),
                        qRound(rect.width() * ratio), qRound(rect.height() * ratio),
                        label.toUtf8().constData());
        };
        for (const auto* button : window->findChildren<QAbstractButton*>())
            print(*button, button->objectName(), button->rect(), button->text());
        for (const auto* slider : window->findChildren<QSlider*>()) {
            print(*slider, slider->objectName(), slider->rect(), slider->accessibleName());
            QStyleOptionSlider option;
            option.initFrom(slider);
            option.orientation = slider->orientation();
            option.minimum = slider->minimum();
            option.maximum = slider->maximum();
            option.sliderPosition = option.sliderValue = slider->value();
            option.subControls = QStyle::SC_SliderHandle;
            const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                 QStyle::SC_SliderHandle, slider);
            print(*slider, slider->objectName() + QStringLiteral("_handle"), handle,
                  slider->accessibleName() + QStringLiteral("_handle"));
        }
        if (const auto* canvas = window->findChild<QWidget*>(QStringLiteral("canvas")))
            print(*canvas, canvas->objectName(), canvas->rect(), canvas->objectName());
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
