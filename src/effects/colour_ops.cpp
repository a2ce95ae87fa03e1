#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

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

template <class RowOp>
Picture map_rows(const Picture& in, int bands, RowOp&& row_op) {
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) row_op(in.row(y), out.row(y), in.width);
    });
    return std::move(out).freeze();
}

}  // namespace

Picture grayscale(const Picture& in, int bands) {
    return map_rows(in, bands, kernels::grayscale_row);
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
    return map_rows(in, bands, kernels::sepia_row);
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
    if (reference == Reference::grayscale)
        return map_rows(base, bands, [factor](const std::uint8_t* in, std::uint8_t* out, int n) {
            kernels::blend_row_with_luma(in, out, n, factor);
        });
    const int level = reference == Reference::black ? 0 : mean_luma(base, bands);
    return map_rows(base, bands, [factor, level](const std::uint8_t* in, std::uint8_t* out, int n) {
        kernels::blend_row_with_level(in, out, n, factor, level);
    });
}

}  // namespace ostrelu
