// Prints where the main window's controls are, for the end-to-end session that
// drives the installed program under Wine with the pointer: one line per
// control, "name x y width height", with the centre (x, y) measured from the
// top-left corner of the window's client area (without title bar and borders,
// as the X window that Wine makes for it when no window manager draws them),
// in device pixels. The window is the program's own, made the same way, on
// the same screen.
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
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
        auto print = [&](const QWidget& widget) {
            const QPoint centre = widget.mapTo(window.get(), widget.rect().center());
            std::printf("%s %d %d %d %d\n", widget.objectName().toUtf8().constData(),
                        qRound(centre.x() * ratio), qRound(centre.y() * ratio),
                        qRound(widget.width() * ratio), qRound(widget.height() * ratio));
        };
        for (const auto* button : window->findChildren<QAbstractButton*>()) print(*button);
        for (const auto* slider : window->findChildren<QSlider*>()) print(*slider);
        if (const auto* canvas = window->findChild<QWidget*>(QStringLiteral("canvas")))
            print(*canvas);
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
