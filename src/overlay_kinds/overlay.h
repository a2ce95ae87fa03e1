#pragma once

#include <string>
#include <variant>

#include "picture/picture.h"

namespace ostrelu {

// Where an overlay sits and how it is changed when flattened. The pointer
// gestures move, scale and turn every kind alike.
struct Placement {
    Point position{50, 50};  // canvas coordinates; what they mark depends on the kind
    int angle = 0;           // degrees, counter-clockwise when flattened
    double scale = 1.0;      // never below 0.1
    friend bool operator==(const Placement&, const Placement&) = default;
};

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

// A picture laid over the picture, top-left corner at the position. Its own
// size, unscaled and unturned, is what the canvas shows and what the pointer hits.
struct Stamp {
    Picture picture;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// One text or stamp laid over the picture, waiting to be fixed into it.
struct Overlay {
    std::variant<Text, Stamp> kind;
    Placement placement;
    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// Each kind's behaviour: whether the pointer at `p` hits it, and painting it
// into a picture being flattened. Hit boxes ignore scale and angle: they are
// those of the unscaled, unturned overlay that the canvas shows.
bool hits(const Text& text, const Placement& at, Point p);
bool hits(const Stamp& stamp, const Placement& at, Point p);
// Throws std::invalid_argument for a colour that parse_colour does not know,
// and FontError when no font for flattened text can be had.
void paint(PixelBuffer& canvas, const Text& text, const Placement& at);
void paint(PixelBuffer& canvas, const Stamp& stamp, const Placement& at);

// The same for any overlay; a kind without them does not compile.
inline bool hits(const Overlay& overlay, Point p) {
    return std::visit([&](const auto& kind) { return hits(kind, overlay.placement, p); },
                      overlay.kind);
}
inline void paint(PixelBuffer& canvas, const Overlay& overlay) {
    std::visit([&](const auto& kind) { paint(canvas, kind, overlay.placement); }, overlay.kind);
}

}  // namespace ostrelu
