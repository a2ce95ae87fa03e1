#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/pixel_ops.h"

namespace ostrelu {

namespace {

// The sepia matrix, one row per output channel, columns in the order the terms
// are added: red, green, blue.
constexpr double SEPIA[3][3] = {
    {0.393, 0.769, 0.189},
    {0.349, 0.686, 0.168},
    {0.272, 0.534, 0.131},
};

std::uint8_t truncate_to_byte(double v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<std::uint8_t>(v);
}

// Every product a sepia pixel can need, so a pixel costs nine loads and six
// additions. Each entry is the very double that the formula multiplies out, and
// the sums are taken in the formula's order, so the results are the same bits.
struct SepiaProducts {
    std::array<std::array<std::array<double, 256>, 3>, 3> product{};  // [out][in][value]
    SepiaProducts() {
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c)
                for (int v = 0; v < 256; ++v) product[o][c][v] = SEPIA[o][c] * v;
    }
};

const SepiaProducts& sepia_products() {
    static const SepiaProducts table;
    return table;
}

// blend[d][b] = D + factor * (B - D), truncated toward zero and clamped.
using BlendRow = std::array<std::uint8_t, 256>;

BlendRow blend_row(int d, double factor) {
    BlendRow row{};
    for (int b = 0; b < 256; ++b) {
        const double dd = d;
        row[b] = truncate_to_byte(dd + factor * (b - dd));
    }
    return row;
}

void enhance_toward_level(const Picture& base, PixelBuffer& out, const BlendRow& row, int bands) {
    const std::size_t n = base.stride();
    for_row_bands(base.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = base.row(y);
            std::uint8_t* d = out.row(y);
            for (std::size_t i = 0; i < n; i += 4) {
                d[i] = row[s[i]];
                d[i + 1] = row[s[i + 1]];
                d[i + 2] = row[s[i + 2]];
                d[i + 3] = s[i + 3];
            }
        }
    });
}

void enhance_toward_gray(const Picture& base, PixelBuffer& out, double factor, int bands) {
    std::vector<BlendRow> table(256);
    for (int d = 0; d < 256; ++d) table[d] = blend_row(d, factor);
    const std::size_t n = base.stride();
    for_row_bands(base.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = base.row(y);
            std::uint8_t* d = out.row(y);
            for (std::size_t i = 0; i < n; i += 4) {
                const BlendRow& row = table[luma(s[i], s[i + 1], s[i + 2])];
                d[i] = row[s[i]];
                d[i + 1] = row[s[i + 1]];
                d[i + 2] = row[s[i + 2]];
                d[i + 3] = s[i + 3];
            }
        }
    });
}

}  // namespace

Picture grayscale(const Picture& in, int bands) {
    const std::size_t n = in.stride();
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = in.row(y);
            std::uint8_t* d = out.row(y);
            for (std::size_t i = 0; i < n; i += 4) {
                const std::uint8_t l = luma(s[i], s[i + 1], s[i + 2]);
                d[i] = d[i + 1] = d[i + 2] = l;
                d[i + 3] = 255;
            }
        }
    });
    return std::move(out).freeze();
}

Rgba sepia_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t out[3];
    for (int o = 0; o < 3; ++o) {
        const double t = SEPIA[o][0] * r + SEPIA[o][1] * g + SEPIA[o][2] * b;
        out[o] = truncate_to_byte(t);
    }
    return {out[0], out[1], out[2], 255};
}

Picture sepia(const Picture& in, int bands) {
    const auto& p = sepia_products().product;
    const std::size_t n = in.stride();
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = in.row(y);
            std::uint8_t* d = out.row(y);
            for (std::size_t i = 0; i < n; i += 4) {
                const std::uint8_t r = s[i], g = s[i + 1], b = s[i + 2];
                for (int o = 0; o < 3; ++o)
                    d[i + o] = truncate_to_byte(p[o][0][r] + p[o][1][g] + p[o][2][b]);
                d[i + 3] = 255;
            }
        }
    });
    return std::move(out).freeze();
}

std::uint8_t mean_luma(const Picture& in, int bands) {
    std::atomic<std::uint64_t> total{0};
    const std::size_t n = in.stride();
    for_row_bands(in.height, bands, [&](int first, int end) {
        std::uint64_t sum = 0;
        for (int y = first; y < end; ++y) {
            const std::uint8_t* s = in.row(y);
            for (std::size_t i = 0; i < n; i += 4) sum += luma(s[i], s[i + 1], s[i + 2]);
        }
        total += sum;
    });
    const std::uint64_t count = static_cast<std::uint64_t>(in.width) * in.height;
    return static_cast<std::uint8_t>((2 * total.load() + count) / (2 * count));
}

Picture enhanced(const Picture& base, Reference reference, double factor, int bands) {
    PixelBuffer out(base.width, base.height);
    switch (reference) {
        case Reference::black:
            enhance_toward_level(base, out, blend_row(0, factor), bands);
            break;
        case Reference::mean_gray:
            enhance_toward_level(base, out, blend_row(mean_luma(base, bands), factor), bands);
            break;
        case Reference::grayscale:
            enhance_toward_gray(base, out, factor, bands);
            break;
    }
    return std::move(out).freeze();
}

}  // namespace ostrelu
