#pragma once

// For the window tests only (Qt): the offscreen platform with a screen of a
// chosen size.

#include <QByteArray>
#include <QtGlobal>
#include <fstream>
#include <string>

#include "support/fixtures.h"

namespace ostrelu::testing {

// Makes Qt's offscreen platform show one screen of `width` × `height` device
// pixels, all of them free (it has no task bar), at 96 dots per inch. Call it
// before the QApplication is made.
inline void use_offscreen_screen(int width, int height) {
    static TempDir dir;
    const std::string path = dir.file("screens.json");
    std::ofstream(path) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height << R"(, "logicalDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(path));
}

}  // namespace ostrelu::testing
