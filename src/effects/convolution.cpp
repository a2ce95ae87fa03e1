#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/pixel_ops.h"
#include "effects/pixel_words.h"

namespace ostrelu {

namespace {

// ---- Gaussian blur -------------------------------------------------------

constexpr double SIGMA = 2.0;
// The sampled Gaussian beyond 6 px carries 0.1 % of its weight. Cutting it there
// moves an output by at most 4 x 0.001 x 127.5 = 0.52 before rounding (two
// passes, kernels of equal sum), so never by more than 1 after it.
constexpr int RADIUS = 6;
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

// One row blurred horizontally. `centre` points at the first sample of a row
// that is padded with RADIUS repeated pixels on either side.
OSTRELU_VECTOR_CLONES
void blur_across(const float* __restrict centre, float* __restrict out, int n, const Weights& wt) {
    const Weights w = wt;
    for (int i = 0; i < n; ++i) {
        float acc = w[0] * centre[i];
        for (int k = 1; k <= RADIUS; ++k) acc += w[k] * (centre[i - 4 * k] + centre[i + 4 * k]);
        out[i] = acc;
    }
}

// One output row from the TAPS horizontally blurred rows around it, rounded to
// nearest. Every sum is taken in the same order whatever the band, so bands
// agree with one pass to the bit.
OSTRELU_VECTOR_CLONES
void blur_down(const std::array<const float*, TAPS>& rows_in, std::uint8_t* __restrict out, int n,
               const Weights& wt) {
    const Weights w = wt;
    const std::array<const float*, TAPS> rows = rows_in;
    for (int i = 0; i < n; ++i) {
        float acc = w[0] * rows[RADIUS][i];
        for (int k = 1; k <= RADIUS; ++k) acc += w[k] * (rows[RADIUS - k][i] + rows[RADIUS + k][i]);
        out[i] = static_cast<std::uint8_t>(std::min(acc + 0.5f, 255.0f));
    }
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
        for (int i = 0; i < n; ++i) centre[i] = src[i];
        for (int k = 1; k <= RADIUS; ++k)
            for (int c = 0; c < 4; ++c) {
                centre[-4 * k + c] = src[c];
                centre[n - 4 + 4 * k + c] = src[n - 4 + c];
            }
        blur_across(centre, slot(y), n, w);
    };

    const int last = in.height - 1;
    int next = std::max(0, first - RADIUS);
    for (int y = first; y < end; ++y) {
        for (; next <= std::min(last, y + RADIUS); ++next) blur_row_across(next);
        std::array<const float*, TAPS> rows{};
        for (int k = -RADIUS; k <= RADIUS; ++k) rows[k + RADIUS] = slot(std::clamp(y + k, 0, last));
        blur_down(rows, out.row(y), n, w);
    }
}

// ---- Sharpening ----------------------------------------------------------

// (32 c - 2 x the eight neighbours) / 16 = (17 c - the 3 x 3 sum) / 8, rounded half up.
OSTRELU_VECTOR_CLONES
void sharpen_row(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                 std::uint8_t* out, int n, std::int16_t* column_sums) {
    // column_sums holds one repeated pixel on either side of the row.
    std::int16_t* sums = column_sums + 4;
    for (int i = 0; i < n; ++i)
        sums[i] = static_cast<std::int16_t>(above[i] + centre[i] + below[i]);
    for (int c = 0; c < 4; ++c) {
        sums[-4 + c] = sums[c];
        sums[n + c] = sums[n - 4 + c];
    }
    for (int i = 0; i < n; ++i) {
        const int total = 17 * centre[i] - (sums[i - 4] + sums[i] + sums[i + 4]);
        out[i] = static_cast<std::uint8_t>(std::clamp((total + 4) >> 3, 0, 255));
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
        std::vector<std::int16_t> sums(static_cast<std::size_t>(n + 8));
        for (int y = first; y < end; ++y)
            sharpen_row(in.row(std::max(0, y - 1)), in.row(y), in.row(std::min(last, y + 1)),
                        out.row(y), n, sums.data());
    });
    return std::move(out).freeze();
}

}  // namespace ostrelu
