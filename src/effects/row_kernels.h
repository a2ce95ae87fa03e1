#pragma once

#include <cstddef>
#include <cstdint>

// The innermost loops of the effects, written once with Highway and compiled
// for every x86-64 vector width (SSSE3, SSE4, AVX2, AVX-512, and a portable
// fallback); the widest one the processor has is chosen when first called.
// Every variant evaluates the same operations in the same order and never
// fuses a multiplication with an addition, so all of them give the same bytes.
//
// Rows are RGBA8, `pixels` wide.
namespace ostrelu::kernels {

// Luma (299 R + 587 G + 114 B + 500) / 1000 in R, G and B; alpha 255.
void grayscale_row(const std::uint8_t* in, std::uint8_t* out, int pixels);
// The sepia matrix in double precision, truncated and capped at 255; alpha 255.
void sepia_row(const std::uint8_t* in, std::uint8_t* out, int pixels);
// The sum of the rounded lumas of a row.
std::uint64_t luma_sum_row(const std::uint8_t* in, int pixels);
// R, G and B looked up in a row of 256 bytes: the first row of `table`, or
// row L for a pixel of rounded luma L. Alpha kept. The table must be readable
// for 3 bytes past its last row.
void blend_row_by_table(const std::uint8_t* in, std::uint8_t* out, int pixels,
                        const std::uint8_t* table, bool row_per_luma);
// The same blend in fixed point, where a multiplier and offset are found that
// give the table's bytes: with D the reference level (`level`, or each
// pixel's rounded luma when `level` is negative), R, G and B each become
// D + ((multiplier (B - D) + offset) >> BLEND_SHIFT), clamped to 0..255, in
// 32-bit arithmetic. Alpha kept.
constexpr int BLEND_SHIFT = 20;
void blend_row_fixed(const std::uint8_t* in, std::uint8_t* out, int pixels, int level,
                     std::int32_t multiplier, std::int32_t offset);

// Mirrored left to right.
void mirror_row(const std::uint8_t* in, std::uint8_t* out, int pixels);
// Rows [first, end) of the picture turned a quarter turn counter-clockwise:
// output (x, y) is input (width - 1 - y, x). The output is `height` wide.
void quarter_turn_rows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first,
                       int end);

// The sharpening kernel (17 c - the 3 x 3 sum, over 8, rounded half up and
// clamped) on one row of bytes, edges repeated; `bytes` is 4 x the width.
void sharpen_row(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                 std::uint8_t* out, int bytes);

}  // namespace ostrelu::kernels
