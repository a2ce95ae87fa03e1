#pragma once

// For the window tests only (Qt): the offscreen platform with a screen of a
// chosen size.

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QtGlobal>
#include <QtTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "picture/vips_bridge.h"
#include "support/fixtures.h"

namespace ostrelu::testing {

// Makes Qt's offscreen platform show one screen of `width` × `height` device
// pixels, all of them free (it has no task bar), at 96 dots per inch. Call it
// before the QApplication is made, and check_screen after.
//
// The Windows build has no offscreen platform: its window tests show real
// windows on the display they are given, and a test that needs a screen of
// its own is run on one of that size by tests/window/on_wine_screen (see
// tests/CMakeLists.txt).
inline void use_offscreen_screen(int width, int height) {
#ifndef _WIN32
    static TempDir dir;
    const std::string path = dir.file("screens.json");
    std::ofstream(path) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height << R"(, "logicalDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(path));
#else
    (void)width;
    (void)height;
#endif
}

// Whether the screen the test was given has `width` × `height` device pixels
// (under Wine, the X display's); says so on the error output where it has not.
inline bool check_screen(int width, int height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen ? screen->size() * screen->devicePixelRatio() : QSize();
    if (pixels == QSize(width, height)) return true;
    std::fprintf(stderr, "needs a screen of %d x %d pixels, was given %d x %d\n", width, height,
                 pixels.width(), pixels.height());
    return false;
}

// A laptop screen of 1366 × 768: on the offscreen platform the 700 pixels of
// its height that a task bar leaves free; under Wine the whole X display, the
// window's frame drawn by Wine.
#ifdef _WIN32
inline constexpr QSize LAPTOP_SCREEN(1366, 768);
#else
inline constexpr QSize LAPTOP_SCREEN(1366, 700);
#endif

// The main of a window test that needs a screen of `screen` device pixels:
// runs the test class `Test` on it, or fails at once where the screen given
// is another.
template <typename Test>
int run_on_screen(QSize screen, int argc, char** argv) {
    use_offscreen_screen(screen.width(), screen.height());
    start_vips();
    QApplication app(argc, argv);
    if (!check_screen(screen.width(), screen.height())) return 1;
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace ostrelu::testing
