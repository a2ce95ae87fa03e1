#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

namespace {

// ---- Gaussian blur -------------------------------------------------------

constexpr double SIGMA = 2.0;
// The sampled Gaussian beyond 6 px carries 0.1 % of its weight. Cutting it there
// moves an output by at most 4 x 0.001 x 127.5 = 0.52 before rounding (two
// passes, kernels of equal sum), so never by more than 1 after it.
constexpr int RADIUS = kernels::BLUR_RADIUS;
constexpr int TAPS = 2 * RADIUS + 1;

using Weights = std::array<float, RADIUS + 1>;  // centre first, then each distance

Weights gaussian_weights() {
    std::array<double, RADIUS + 1> w{};
    double sum = 0;
    for (int k = 0; k <= RADIUS; ++k) {
        w[k] = std::exp(-(k * k) / (2 * SIGMA * SIGMA));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    Weights out{};
    for (int k = 0; k <= RADIUS; ++k) out[k] = static_cast<float>(w[k] / sum);
    return out;
}

void blur_band(const Picture& in, PixelBuffer& out, int first, int end, const Weights& w) {
    const int width = in.width;
    const int n = width * 4;
    std::vector<float> padded(static_cast<std::size_t>(n + 8 * RADIUS));
    std::vector<float> ring(static_cast<std::size_t>(n) * TAPS);
    const auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>(y % TAPS) * n; };

    const auto blur_row_across = [&](int y) {
        const std::uint8_t* src = in.row(y);
        float* centre = padded.data() + 4 * RADIUS;
        kernels::widen_row(src, centre, n);
        for (int k = 1; k <= RADIUS; ++k)
            for (int c = 0; c < 4; ++c) {
                centre[-4 * k + c] = src[c];
                centre[n - 4 + 4 * k + c] = src[n - 4 + c];
            }
        kernels::blur_across(centre, slot(y), n, w.data());
    };

    const int last = in.height - 1;
    int next = std::max(0, first - RADIUS);
    for (int y = first; y < end; ++y) {
        for (; next <= std::min(last, y + RADIUS); ++next) blur_row_across(next);
        std::array<const float*, TAPS> rows{};
        for (int k = -RADIUS; k <= RADIUS; ++k) rows[k + RADIUS] = slot(std::clamp(y + k, 0, last));
        kernels::blur_down(rows.data(), out.row(y), n, w.data());
    }
}

}  // namespace

Picture gaussian_blurred(const Picture& in, int bands) {
    const Weights w = gaussian_weights();
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) { blur_band(in, out, first, end, w); });
    return std::move(out).freeze();
}

Picture sharpened(const Picture& in, int bands) {
    const int n = in.width * 4;
    const int last = in.height - 1;
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            kernels::sharpen_row(in.row(std::max(0, y - 1)), in.row(y),
                                 in.row(std::min(last, y + 1)), out.row(y), n);
    });
    return std::move(out).freeze();
}

}  // namespace ostrelu
