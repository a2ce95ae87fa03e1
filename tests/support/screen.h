#pragma once

// For the window tests only (Qt): the offscreen platform with a screen of a
// chosen size.

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/fixtures.h"

namespace ostrelu::testing {

// Makes Qt's offscreen platform show one screen of `width` × `height` device
// pixels, all of them free (it has no task bar), at 96 dots per inch. Call it
// before the QApplication is made.
//
// The Windows build has no offscreen platform: its window tests show real
// windows on the display they are given, whose screen cannot be chosen, so a
// test that needs a screen of its own ends here with the skip code that CTest
// is told of (SKIP_RETURN_CODE 77).
inline void use_offscreen_screen(int width, int height) {
#ifdef _WIN32
    std::fprintf(stderr,
                 "skipped: needs a screen of %d x %d pixels, which the windows platform "
                 "cannot make\n",
                 width, height);
    std::exit(77);
#endif
    static TempDir dir;
    const std::string path = dir.file("screens.json");
    std::ofstream(path) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height << R"(, "logicalDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(path));
}

}  // namespace ostrelu::testing
