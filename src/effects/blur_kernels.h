#pragma once

#include <cstdint>

// The Gaussian blur's loops, compiled like the row kernels for every x86-64
// vector width, all of them giving the same bytes.
namespace ostrelu::kernels {

// The blur's reach on either side.
constexpr int BLUR_RADIUS = 6;

// Rows [first, end) of the blur of a `width` x `height` RGBA8 picture, edges
// repeated, written into `out` (of the same size). Fixed point, down the
// columns first: samples in between are in 1/128 of a level; `weights` are
// w[0] (the centre) to w[BLUR_RADIUS] in 1/65536, and every product is
// truncated: for a pair of samples a, b and a weight w, (a + b) w >> 16. Down:
// (byte << 7) products summed; across: the sum of such products, rounded to
// whole levels.
void blur_rows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first, int end,
               const std::uint16_t* weights);

}  // namespace ostrelu::kernels
