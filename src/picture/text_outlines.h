#pragma once

// Inside the text code: a line drawn from its glyphs' outlines, by librsvg
// through libvips' SVG loader, the part that a window shows only.

#include <string>

#include "picture/font_files.h"
#include "picture/text_ink.h"

namespace ostrelu {

// The part `window` (pixels from the left edge and the top of the line) of the
// text's glyphs drawn from their outlines by librsvg, whose canvas is only that
// window: cairo fills each glyph's path cut to the canvas, so the cost does not
// grow with the size. `ascent` places the baseline below the top of the line.
// Only the coverage is drawn; glyphs of colour fonts come out as silhouettes,
// so texts with colour glyphs are never drawn this way.
Ink outline_ink(const std::string& text, const TextFont& font, int pixel_size, double ascent,
                const TextBox& window);

// The text as the content of an SVG text element: escaped, and without the
// characters that XML 1.0 does not allow (control characters, which have no
// ink; tabs and line breaks become spaces, as SVG takes them). librsvg takes
// time growing with the square of a span's length (8000 characters: 11 s), so
// a long line is cut into spans of a few dozen characters, after a space where
// there is one; each is laid out after the one before, as the line would be.
std::string svg_text(const std::string& text);

}  // namespace ostrelu
