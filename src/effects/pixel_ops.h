#pragma once

#include <cstdint>
#include <optional>

#include "document/view.h"
#include "picture/parallel.h"
#include "picture/picture.h"
#include "picture/reduce_rows.h"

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

// Makes a width x height picture whose rows fill(buffer, first, end) writes.
template <class Fill>
Picture make_rows(int width, int height, int bands, Fill&& fill) {
    PixelBuffer out(width, height);
    for_row_bands(height, bands, [&](int first, int end) { fill(out, first, end); });
    return std::move(out).freeze();
}

// As make_rows, and the display copy in the same pass: each core makes the
// rows of its own display rows and reduces them at once, so the new picture
// is not read from memory a second time.
template <class Fill>
Shown make_rows_shown(int width, int height, Fill&& fill, double display_scale = 1.0) {
    const Size target = display_size({width, height}, display_scale);
    if (target == Size{width, height}) {
        Picture made = make_rows(width, height, 0, fill);
        return {made, made};
    }
    const AreaReduction plan = plan_area_reduction(width, height, target.width, target.height);
    PixelBuffer out(width, height);
    PixelBuffer shown(target.width, target.height);
    // One display row at a time: its source rows are made, then reduced
    // while they are still in the first- and second-level caches.
    parallel_rows(
        target.height,
        [&](int first, int end) {
            for (int oy = first; oy < end; ++oy) {
                fill(out, plan.ys[oy], plan.ys[oy + 1]);
                reduce_area_rows(plan, out.data(), oy, oy + 1, shown.data());
            }
        },
        1);
    return {std::move(out).freeze(), std::move(shown).freeze()};
}

// Each operation below also comes as `…_shown`, which makes the display copy
// of its result in the same pass, for a screen of `display_scale`.

// Turned a quarter turn counter-clockwise: width and height swap.
Picture quarter_turned_left(const Picture& in, int bands = 0);
Shown quarter_turned_left_shown(const Picture& in, double display_scale = 1.0);
// Mirrored left to right.
Picture mirrored(const Picture& in, int bands = 0);
Shown mirrored_shown(const Picture& in, double display_scale = 1.0);
// The display copy of mirrored(in), from `in_display`, the display copy of
// `in` for that scale, mirrored: exact where the reduction's column spans
// mirror each other (none where they do not).
std::optional<Picture> mirrored_display(const Picture& in, const Picture& in_display,
                                        double display_scale = 1.0);

// Gaussian blur of standard deviation 2 on all four channels, edges repeated.
Picture gaussian_blurred(const Picture& in, int bands = 0);
Shown gaussian_blurred_shown(const Picture& in, double display_scale = 1.0);
// The 3 x 3 sharpening kernel (centre 32, neighbours -2, over 16) on all four
// channels, rounded half up, clamped, edges repeated.
Picture sharpened(const Picture& in, int bands = 0);
Shown sharpened_shown(const Picture& in, double display_scale = 1.0);

// The rounded ITU-R 601-2 luma: (299 R + 587 G + 114 B + 500) / 1000.
inline std::uint8_t luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// Luma in R, G and B, alpha 255.
Picture grayscale(const Picture& in, int bands = 0);
Shown grayscale_shown(const Picture& in, double display_scale = 1.0);
// The sepia matrix in double precision, truncated and capped, alpha 255.
Picture sepia(const Picture& in, int bands = 0);
Shown sepia_shown(const Picture& in, double display_scale = 1.0);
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
Shown enhanced_shown(const Picture& base, Reference reference, double factor,
                     double display_scale = 1.0);

// The mean luma of all pixels (alpha ignored), rounded half up.
std::uint8_t mean_luma(const Picture& in, int bands = 0);

}  // namespace ostrelu
