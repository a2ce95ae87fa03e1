#pragma once

#include <cstdint>
#include <string>

#include "picture/font_files.h"
#include "picture/picture.h"

namespace ostrelu {

// The font size in pixels for a text of `font_size` drawn at `scale`:
// truncated, never below 1.
int text_pixel_size(int font_size, double scale);

// A rectangle in a line of text's own pixels: x from the left edge of the
// line, y from its top, whole pixels. Wide enough for a text of any size.
using TextBox = BasicArea<std::int64_t>;

// The box around the ink of `text` drawn at `pixel_size`; empty when it has
// none. Exact for a text small enough to be drawn whole (text_drawn_whole);
// for a larger one it is measured on the text drawn smaller and scaled up, to
// within a pixel of that smaller drawing.
TextBox text_ink_box(const std::string& text, const TextFont& font, int pixel_size);

// Whether `text` at `pixel_size` is small enough to be drawn whole, so that its
// whole ink can be asked for at once and is exactly what libvips' text
// operation draws: anti-aliased, characters the font lacks taken from
// fontconfig's fallback fonts.
bool text_drawn_whole(const std::string& text, const TextFont& font, int pixel_size);

// The ink of a line of text in colour: straight RGBA whose alpha is the
// glyphs' coverage (times the colour's alpha), and where its top-left pixel
// lies relative to the left edge and the top of the line.
struct TextInk {
    Picture picture;  // empty where no ink falls inside the clip
    std::int64_t left = 0;
    std::int64_t top = 0;
};

// Draws the part of `text` at `pixel_size` that lies inside `clip`, its glyphs
// in `colour`, except those of colour fonts (emoji), which keep their own
// colours. Whatever the size, the time and memory it takes are bounded by the
// clip's area and a fixed budget, never by the text's size: a text too large
// to draw whole has only its part inside the clip drawn, from its outlines
// (which the font engine draws up to 65535 pixels; larger sizes are that
// drawing enlarged), or, where it holds colour glyphs, enlarged from the text
// drawn within the budget. A text drawn whole comes out as libvips' text
// operation draws it whole, with the text's colour laid in exactly.
TextInk render_text(const std::string& text, const TextFont& font, int pixel_size, Rgba colour,
                    const TextBox& clip);

}  // namespace ostrelu
