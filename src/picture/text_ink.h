#pragma once

// Inside the text code: a line's ink as rasters, and what is done to it
// between its drawing and its colouring. No libvips here, only pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "picture/picture.h"
#include "picture/text_render.h"

namespace ostrelu {

// A line of text drawn at one size, split by where each pixel's colour comes
// from: `coverage` of the glyphs drawn in the text's colour, `own` (straight
// RGBA, or empty when there are none) of the glyphs that keep their own
// colours (colour emoji). Its top-left pixel lies at (left, top) from the left
// edge and the top of the line.
struct Ink {
    std::int64_t left = 0;
    std::int64_t top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint8_t> own;
    bool empty() const { return width <= 0 || height <= 0; }
    TextBox box() const { return {left, top, width, height}; }
};

// The same line drawn twice in straight RGBA, its glyphs once in black and once
// in white, split: a pixel of a glyph drawn in the text's colour differs
// between the two, a pixel of a colour glyph (emoji) is the same in both and
// keeps its own colour. `light` is empty where it came out in another frame
// than `dark`: then every pixel is taken as the text's colour.
Ink split_colours(const std::vector<std::uint8_t>& dark, const std::vector<std::uint8_t>& light,
                  int width, int height);

// The part of `ink` inside `box`.
Ink cropped(const Ink& ink, const TextBox& box);

// The smallest part of `ink` that holds all of its visible pixels.
Ink trimmed(const Ink& ink);

// `ink`, drawn at some size, enlarged `grow` times, the part inside `area`
// (pixels at the enlarged size). Pixel centres scale about the line's top-left
// corner: pixel X samples the smaller drawing at (X + 0.5) / grow − 0.5,
// bilinearly, as cairo enlarges bitmap glyphs; colours are mixed weighted by
// their alpha.
Ink enlarged(const Ink& ink, double grow, const TextBox& area);

// The first row of `ink` with a visible pixel, from the top of the line.
std::optional<std::int64_t> ink_top(const Ink& ink);

// The ink in `colour`: coverage lays the colour in, own colours are laid over it.
TextInk coloured(const Ink& ink, Rgba colour);

}  // namespace ostrelu
