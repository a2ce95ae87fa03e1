#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/pixel_ops.h"
#include "effects/pixel_words.h"

namespace ostrelu {

namespace {

// The sepia matrix, one row per output channel, columns in the order the terms
// are added: red, green, blue.
constexpr double SEPIA[3][3] = {
    {0.393, 0.769, 0.189},
    {0.349, 0.686, 0.168},
    {0.272, 0.534, 0.131},
};

std::uint32_t luma_of(Pixel p) {
    return (299u * red_of(p) + 587u * green_of(p) + 114u * blue_of(p) + 500u) / 1000u;
}

// The loops below work on whole pixels so that they vectorise; each is the
// plain formula, evaluated in the same order as the one-pixel functions.

OSTRELU_VECTOR_CLONES
void grayscale_row(const Pixel* __restrict in, Pixel* __restrict out, int n) {
    for (int i = 0; i < n; ++i) out[i] = luma_of(in[i]) * 0x010101u | 0xff000000u;
}

// Every term is at least 0 and the sum below 345, so truncating toward zero
// is a plain conversion and only the cap remains.
std::uint32_t sepia_channel(const double* m, double r, double g, double b) {
    return static_cast<std::uint32_t>(
        std::min(static_cast<int>(m[0] * r + m[1] * g + m[2] * b), 255));
}

OSTRELU_VECTOR_CLONES
void sepia_row(const Pixel* __restrict in, Pixel* __restrict out, int n) {
    for (int i = 0; i < n; ++i) {
        // Through int: converting signed integers to double vectorises best.
        const double r = static_cast<int>(red_of(in[i]));
        const double g = static_cast<int>(green_of(in[i]));
        const double b = static_cast<int>(blue_of(in[i]));
        out[i] = make_pixel(sepia_channel(SEPIA[0], r, g, b), sepia_channel(SEPIA[1], r, g, b),
                            sepia_channel(SEPIA[2], r, g, b), 0xff000000u);
    }
}

// D + factor * (B - D), truncated toward zero and clamped.
std::uint8_t blend(int d, double factor, int b) {
    const double dd = d;
    const double v = dd + factor * (b - dd);
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<std::uint8_t>(v);
}

// A slider's result depends on B and D alone, so one factor needs one table
// row per level of D: the loops look results up instead of working them out,
// and the table holds exactly what the formula gives.
struct BlendTable {
    std::vector<std::uint8_t> rows;  // [d * 256 + b]
    BlendTable(double factor, int first_level, int levels) : rows(std::size_t(levels) * 256) {
        for (int d = 0; d < levels; ++d)
            for (int b = 0; b < 256; ++b)
                rows[std::size_t(d) * 256 + b] = blend(first_level + d, factor, b);
    }
};

void enhance_row_toward_level(const Pixel* __restrict in, Pixel* __restrict out, int n,
                              const std::uint8_t* __restrict row) {
    for (int i = 0; i < n; ++i) {
        const Pixel p = in[i];
        out[i] = make_pixel(row[red_of(p)], row[green_of(p)], row[blue_of(p)], alpha_bits(p));
    }
}

OSTRELU_VECTOR_CLONES
void luma_row(const Pixel* __restrict in, std::uint32_t* __restrict out, int n) {
    for (int i = 0; i < n; ++i) out[i] = luma_of(in[i]) << 8;
}

// `lumas` is scratch space for one row.
void enhance_row_toward_gray(const Pixel* __restrict in, Pixel* __restrict out, int n,
                             const std::uint8_t* __restrict table, std::uint32_t* lumas) {
    luma_row(in, lumas, n);
    for (int i = 0; i < n; ++i) {
        const Pixel p = in[i];
        const std::uint8_t* row = table + lumas[i];
        out[i] = make_pixel(row[red_of(p)], row[green_of(p)], row[blue_of(p)], alpha_bits(p));
    }
}

OSTRELU_VECTOR_CLONES
std::uint64_t luma_sum(const Pixel* __restrict in, int n) {
    std::uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += luma_of(in[i]);
    return sum;
}

template <class RowOp>
Picture map_rows(const Picture& in, int bands, RowOp&& row_op) {
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) row_op(pixel_row(in, y), pixel_row(out, y), in.width);
    });
    return std::move(out).freeze();
}

}  // namespace

Picture grayscale(const Picture& in, int bands) {
    return map_rows(in, bands, grayscale_row);
}

Rgba sepia_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t out[3];
    for (int o = 0; o < 3; ++o) {
        const double t = SEPIA[o][0] * r + SEPIA[o][1] * g + SEPIA[o][2] * b;
        out[o] = static_cast<std::uint8_t>(std::min(std::trunc(t), 255.0));
    }
    return {out[0], out[1], out[2], 255};
}

Picture sepia(const Picture& in, int bands) {
    return map_rows(in, bands, sepia_row);
}

std::uint8_t mean_luma(const Picture& in, int bands) {
    std::atomic<std::uint64_t> total{0};
    for_row_bands(in.height, bands, [&](int first, int end) {
        std::uint64_t sum = 0;
        for (int y = first; y < end; ++y) sum += luma_sum(pixel_row(in, y), in.width);
        total += sum;
    });
    const std::uint64_t count = static_cast<std::uint64_t>(in.width) * in.height;
    return static_cast<std::uint8_t>((2 * total.load() + count) / (2 * count));
}

Picture enhanced(const Picture& base, Reference reference, double factor, int bands) {
    if (reference == Reference::grayscale) {
        const BlendTable table(factor, 0, 256);
        PixelBuffer out(base.width, base.height);
        for_row_bands(base.height, bands, [&](int first, int end) {
            std::vector<std::uint32_t> lumas(static_cast<std::size_t>(base.width));
            for (int y = first; y < end; ++y)
                enhance_row_toward_gray(pixel_row(base, y), pixel_row(out, y), base.width,
                                        table.rows.data(), lumas.data());
        });
        return std::move(out).freeze();
    }
    const int level = reference == Reference::black ? 0 : mean_luma(base, bands);
    const BlendTable table(factor, level, 1);
    return map_rows(base, bands, [&table](const Pixel* in, Pixel* out, int n) {
        enhance_row_toward_level(in, out, n, table.rows.data());
    });
}

}  // namespace ostrelu
