#pragma once

// Inside the text code: a line drawn whole by libvips' text operation (Pango),
// and the conversions that the drawing of outlines shares with it.

#include <vips/vips8>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/font_files.h"
#include "picture/text_ink.h"

namespace ostrelu {

// Nothing to draw: only spaces, and characters that take no room or draw
// nothing (zero-width spaces and joiners, format and control characters).
// libvips refuses a text without ink.
bool is_blank(const std::string& text);

// The text drawn whole by libvips, at whatever cost: its time and memory grow
// with the square of the size. Characters the font lacks come from
// fontconfig's fallback fonts. With `colours`, drawn twice, black and white,
// and split (split_colours); without, only the coverage is drawn, all of it
// taken as the text's colour.
Ink drawn_whole(const std::string& text, const TextFont& font, int pixel_size, bool colours);

// The text escaped for Pango markup and XML alike: Pango reads markup, the
// user's text is text.
std::string markup_escaped(const std::string& text);

// The pixels of an image, rendered, as bytes.
std::vector<std::uint8_t> bytes_of(const vips::VImage& image);

}  // namespace ostrelu
