#pragma once

#include <cstdint>

#include "picture/parallel.h"
#include "picture/picture.h"

// The pixel work behind the effects and sliders: plain functions from picture to
// picture, each one pass of our own over RGBA8.
//
// Every operation fills its output in row bands that depend on nothing but the
// input, so any split into bands gives the same bytes. `bands` chooses the split:
// 0 runs one band per core, n > 0 runs n bands one after the other on this thread
// (the single-threaded reference that tests compare against).
namespace ostrelu {

template <class Body>
void for_row_bands(int rows, int bands, Body&& body) {
    if (bands == 0) {
        parallel_rows(rows, body);
        return;
    }
    const int step = (rows + bands - 1) / bands;
    for (int first = 0; first < rows; first += step) body(first, std::min(rows, first + step));
}

// Turned a quarter turn counter-clockwise: width and height swap.
Picture quarter_turned_left(const Picture& in, int bands = 0);
// Mirrored left to right.
Picture mirrored(const Picture& in, int bands = 0);

// Gaussian blur of standard deviation 2 on all four channels, edges repeated.
Picture gaussian_blurred(const Picture& in, int bands = 0);
// The 3 x 3 sharpening kernel (centre 32, neighbours -2, over 16) on all four
// channels, rounded half up, clamped, edges repeated.
Picture sharpened(const Picture& in, int bands = 0);

// The rounded ITU-R 601-2 luma: (299 R + 587 G + 114 B + 500) / 1000.
inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Luma in R, G and B, alpha 255.
Picture grayscale(const Picture& in, int bands = 0);
// The sepia matrix in double precision, truncated and capped, alpha 255.
Picture sepia(const Picture& in, int bands = 0);
// The sepia colour of one pixel, computed straight from the formula.
Rgba sepia_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// What a tone slider blends the base picture with.
enum class Reference {
    black,      // brightness
    mean_gray,  // contrast: uniform gray of the mean luma, rounded half up
    grayscale,  // saturation: each pixel's own luma
};

// D + factor * (B - D) on R, G and B in double precision, truncated toward zero
// and clamped to 0..255; alpha stays that of B.
Picture enhanced(const Picture& base, Reference reference, double factor, int bands = 0);

// The mean luma of all pixels (alpha ignored), rounded half up.
std::uint8_t mean_luma(const Picture& in, int bands = 0);

}  // namespace ostrelu
