#pragma once

#include <QFont>
#include <QString>

namespace ostrelu {

// The family asked for first, then families that stand in for it: Arial's
// metric twin where Arial is missing, and families that hold the Japanese
// glyphs Arial lacks. Qt picks a family per glyph along this list.
QFont font_with_fallbacks(const QString& family, int points);

// The font of the buttons and labels: "Arial", 16 points.
QFont control_font();

}  // namespace ostrelu
