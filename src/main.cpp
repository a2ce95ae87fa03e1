/*
 * Starts the imaging library and Qt, builds the main window on one editor state and runs the event
 * loop, whose result becomes the exit code. An exception that reaches main is reported on stderr
 * and gives exit code 1.
 */
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <string>

#include "document/editor_state.h"
#include "picture/one_line.h"
#include "picture/picture.h"
#include "picture/vips_bridge.h"
#include "window/handler.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
    try {
        ostrelu::keep_freed_memory();
        ostrelu::start_vips();
        // Declared before the application and the window, so it is destroyed after both.
        ostrelu::EditorState state;
        QApplication app(argc, argv);
        // The program speaks Japanese whatever the system's language: Qt's own
        // dialogs (their buttons, the file dialog's labels) too, where Qt's
        // translations are installed.
        QTranslator qt_japanese;
        if (qt_japanese.load(QStringLiteral("qtbase_ja"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qt_japanese);
        // Qt widgets need a living QApplication, so the window is made after it and destroyed
        // before it.
        const auto window = ostrelu::make_main_window(state);
        window->show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fputs(("ostrelu: cannot start: " + ostrelu::one_line(e.what()) + "\n").c_str(),
                   stderr);
    } catch (...) {
        std::fputs("ostrelu: cannot start\n", stderr);
    }
    return 1;
}
