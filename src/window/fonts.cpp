#include "window/fonts.h"

#include <QStringList>
#include <algorithm>

namespace ostrelu {

QFont font_with_fallbacks(const QString& family, int points) {
    QStringList families{family};
    for (const char* stand_in :
         {"Arial", "Liberation Sans", "Arimo", "Meiryo", "Yu Gothic UI", "MS UI Gothic",
          "IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP", "Droid Sans Fallback"}) {
        // Asked for "Arial", as control_font does, the list ends with 11 families, not 12; the
        // comparison is case-sensitive.
        if (!families.contains(QString::fromUtf8(stand_in)))
            families << QString::fromUtf8(stand_in);
    }
    QFont font;
    font.setFamilies(families);
    // Qt refuses sizes below one point; a text is never drawn smaller.
    font.setPointSize(std::max(1, points));
    return font;
}

QFont control_font() {
    return font_with_fallbacks(QStringLiteral("Arial"), 16);
}

}  // namespace ostrelu
