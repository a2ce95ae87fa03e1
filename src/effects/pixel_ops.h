#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>

#include "picture/parallel.h"
#include "picture/picture.h"
#include "picture/row_sink.h"

// The pixel work behind the effects and sliders: each one pass of our own over
// RGBA8, given as a row filler that writes rows [first, end) of the new
// picture from the old one. make_rows runs a filler over the whole picture,
// and hands the rows to whoever wants them on the way.
//
// Every filler's rows depend on nothing but the input, so any split into row
// bands gives the same bytes.
namespace ostrelu {

// How a picture's rows are split into bands.
enum class BandSplit {
    per_core,  // one band per core, run at once
    in_turn,   // `count` bands one after the other on this thread: the
               // single-threaded reference that tests compare against
};
struct Bands {
    BandSplit split = BandSplit::per_core;
    int count = 0;
};
// `n` bands one after the other on this thread.
constexpr Bands in_turn(int n) {
    return {BandSplit::in_turn, n};
}

template <class Body>
void for_row_bands(int rows, Bands bands, Body&& body) {
    if (bands.split == BandSplit::per_core) {
        parallel_rows(rows, body);
        return;
    }
    const int step = (rows + bands.count - 1) / bands.count;
    for (int first = 0; first < rows; first += step) body(first, std::min(rows, first + step));
}

// Makes a width x height picture whose rows fill(buffer, first, end) writes.
template <class Fill>
Picture make_rows(int width, int height, Bands bands, Fill&& fill) {
    PixelBuffer out(width, height);
    for_row_bands(height, bands, [&](int first, int end) { fill(out, first, end); });
    return std::move(out).freeze();
}

// As make_rows, and hands the rows to `sink`, where one is given, in the
// bands it takes them in: each core makes a band and hands it over at once,
// while its rows are still in the core's caches.
template <class Fill>
Picture make_rows(int width, int height, RowSink* sink, Fill&& fill) {
    const std::span<const int> edges =
        sink ? sink->band_edges({width, height}) : std::span<const int>{};
    if (edges.empty()) {
        Picture made = make_rows(width, height, Bands{}, fill);
        if (sink) sink->finish(made);
        return made;
    }
    PixelBuffer out(width, height);
    parallel_rows(
        static_cast<int>(edges.size()) - 1,
        [&](int first, int end) {
            for (int band = first; band < end; ++band) {
                fill(out, edges[band], edges[band + 1]);
                sink->take_bands(out.data(), band, band + 1);
            }
        },
        1);
    Picture made = std::move(out).freeze();
    sink->finish(made);
    return made;
}

// The row fillers of the one-click effects (see effect_table.h), each writing
// rows [first, end) of `out` from `in`.
using RowFiller = void (*)(const Picture& in, PixelBuffer& out, int first, int end);

// Turned a quarter turn counter-clockwise: width and height swap.
void quarter_turned_left_rows(const Picture& in, PixelBuffer& out, int first, int end);
// Mirrored left to right.
void mirrored_rows(const Picture& in, PixelBuffer& out, int first, int end);
// Gaussian blur of standard deviation 2 on all four channels, edges repeated.
void gaussian_blurred_rows(const Picture& in, PixelBuffer& out, int first, int end);
// The 3 x 3 sharpening kernel (centre 32, neighbours -2, over 16) on all four
// channels, rounded half up, clamped, edges repeated.
void sharpened_rows(const Picture& in, PixelBuffer& out, int first, int end);

// The rounded ITU-R 601-2 luma: (299 R + 587 G + 114 B + 500) / 1000.
inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Luma in R, G and B, alpha 255.
void grayscale_rows(const Picture& in, PixelBuffer& out, int first, int end);
// The sepia matrix in double precision, truncated and capped, alpha 255.
void sepia_rows(const Picture& in, PixelBuffer& out, int first, int end);
// The sepia colour of one pixel, computed straight from the formula.
Rgba sepia_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// What a tone slider blends the base picture with.
enum class Reference {
    black,      // brightness
    mean_gray,  // contrast: uniform gray of the mean luma, rounded half up
    grayscale,  // saturation: each pixel's own luma
};

// The rows of a tone slider's picture: D + factor * (B - D) on R, G and B in
// double precision, truncated toward zero and clamped to 0..255; alpha stays
// that of B. The filler holds what it worked out for this position (`bands`
// splits the contrast slider's mean luma).
std::function<void(PixelBuffer& out, int first, int end)> tone_rows(const Picture& base,
                                                                    Reference reference,
                                                                    double factor,
                                                                    Bands bands = {});
// The whole picture of tone_rows.
Picture enhanced(const Picture& base, Reference reference, double factor, Bands bands = {});

// The mean luma of all pixels (alpha ignored), rounded half up.
std::uint8_t mean_luma(const Picture& in, Bands bands = {});

}  // namespace ostrelu
