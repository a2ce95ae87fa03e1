#pragma once

#include <string>

#include "overlay_kinds/placement.h"
#include "picture/picture.h"

namespace ostrelu {

// A font as the overlays keep it: family and whole-number size.
struct Font {
    std::string family;
    int size = 0;
    friend bool operator==(const Font&, const Font&) = default;
};

// A line of text in a named colour.
//
// The canvas and the flattened picture place a text differently at the same
// position: the canvas centres the text on it, while flattening puts the top-left
// corner of the text's line there (its ink then starts at the mask's offset from
// that corner). Both are intended; a text therefore jumps down and to the right
// when it is fixed into the picture.
struct Text {
    std::string text;  // never empty
    Font font;
    std::string colour;  // a colour name that parse_colour knows
    friend bool operator==(const Text&, const Text&) = default;
};

// Whether the pointer at `p` hits the text: one box around the position,
// whatever the text.
bool hits(const Text& text, const Placement& at, Point p);
// Paints the text into a picture being flattened. Throws std::invalid_argument
// for a colour that parse_colour does not know, and FontError when no font for
// flattened text can be had.
void paint(PixelBuffer& canvas, const Text& text, const Placement& at);

}  // namespace ostrelu
