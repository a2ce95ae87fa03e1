#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "effects/blur_kernels.h"
#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

namespace {

// ---- Gaussian blur -------------------------------------------------------

constexpr double SIGMA = 2.0;
// The sampled Gaussian beyond 6 px carries 0.1 % of its weight. Cutting it there
// moves an output by at most 4 x 0.001 x 127.5 = 0.52 before rounding (two
// passes, kernels of equal sum); the truncated fixed-point products take off
// less than 2 x 7 / 128 = 0.11 more, so no output is more than 1 away.
constexpr int RADIUS = kernels::BLUR_RADIUS;

// Centre first, then each distance, in 1/65536; they add up to 1 over the
// whole kernel.
using Weights = std::array<std::uint16_t, RADIUS + 1>;

Weights gaussian_weights() {
    std::array<double, RADIUS + 1> w{};
    double sum = 0;
    for (int k = 0; k <= RADIUS; ++k) {
        w[k] = std::exp(-(k * k) / (2 * SIGMA * SIGMA));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    Weights out{};
    int total = 0;
    for (int k = 1; k <= RADIUS; ++k) {
        out[k] = static_cast<std::uint16_t>(std::lround(w[k] / sum * 65536));
        total += 2 * out[k];
    }
    out[0] = static_cast<std::uint16_t>(65536 - total);
    return out;
}

}  // namespace

void gaussian_blurred_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    static const Weights weights = gaussian_weights();
    kernels::blur_rows(in.data(), in.width, in.height, out.data(), first, end, weights.data());
}

void sharpened_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    const int last = in.height - 1;
    for (int y = first; y < end; ++y)
        kernels::sharpen_row(in.row(std::max(0, y - 1)), in.row(y), in.row(std::min(last, y + 1)),
                             out.row(y), in.width * 4);
}

}  // namespace ostrelu
