#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

namespace {

// The sepia matrix, one row per output channel, columns in the order the terms
// are added: red, green, blue.
constexpr double SEPIA[3][3] = {
    {0.393, 0.769, 0.189},
    {0.349, 0.686, 0.168},
    {0.272, 0.534, 0.131},
};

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
// and the table holds exactly what the formula gives. Three spare bytes let
// the loops read whole words.
std::vector<std::uint8_t> blend_table(double factor, int first_level, int levels) {
    std::vector<std::uint8_t> rows(std::size_t(levels) * 256 + 3, 0);
    for (int d = 0; d < levels; ++d)
        for (int b = 0; b < 256; ++b) rows[std::size_t(d) * 256 + b] = blend(first_level + d, factor, b);
    return rows;
}

// Every output row from the same input row.
template <class RowOp>
auto each_row(const Picture& in, RowOp row_op) {
    return [&in, row_op](PixelBuffer& out, int first, int end) {
        for (int y = first; y < end; ++y) row_op(in.row(y), out.row(y), in.width);
    };
}

std::vector<std::uint8_t> table_for(const Picture& base, Reference reference, double factor, int bands) {
    if (reference == Reference::grayscale) return blend_table(factor, 0, 256);
    return blend_table(factor, reference == Reference::black ? 0 : mean_luma(base, bands), 1);
}

auto blend_rows(const Picture& in, const std::vector<std::uint8_t>& table, bool per_luma) {
    return each_row(in, [&table, per_luma](const std::uint8_t* from, std::uint8_t* to, int n) {
        kernels::blend_row_by_table(from, to, n, table.data(), per_luma);
    });
}

}  // namespace

Picture grayscale(const Picture& in, int bands) {
    return make_rows(in.width, in.height, bands, each_row(in, kernels::grayscale_row));
}

Shown grayscale_shown(const Picture& in, double display_scale) {
    return make_rows_shown(in.width, in.height, each_row(in, kernels::grayscale_row),
                           display_scale);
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
    return make_rows(in.width, in.height, bands, each_row(in, kernels::sepia_row));
}

Shown sepia_shown(const Picture& in, double display_scale) {
    return make_rows_shown(in.width, in.height, each_row(in, kernels::sepia_row),
                           display_scale);
}

std::uint8_t mean_luma(const Picture& in, int bands) {
    std::atomic<std::uint64_t> total{0};
    for_row_bands(in.height, bands, [&](int first, int end) {
        std::uint64_t sum = 0;
        for (int y = first; y < end; ++y) sum += kernels::luma_sum_row(in.row(y), in.width);
        total += sum;
    });
    const std::uint64_t count = static_cast<std::uint64_t>(in.width) * in.height;
    return static_cast<std::uint8_t>((2 * total.load() + count) / (2 * count));
}

Picture enhanced(const Picture& base, Reference reference, double factor, int bands) {
    const std::vector<std::uint8_t> table = table_for(base, reference, factor, bands);
    return make_rows(base.width, base.height, bands,
                     blend_rows(base, table, reference == Reference::grayscale));
}

Shown enhanced_shown(const Picture& base, Reference reference, double factor,
                     double display_scale) {
    const std::vector<std::uint8_t> table = table_for(base, reference, factor, 0);
    return make_rows_shown(base.width, base.height,
                           blend_rows(base, table, reference == Reference::grayscale),
                           display_scale);
}

}  // namespace ostrelu
