// Compiled once per vector target: Highway includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "effects/blur_kernels.cpp"
#include "effects/blur_kernels.h"

#include <hwy/aligned_allocator.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace ostrelu::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<std::uint16_t>;
using V16 = hn::Vec<D16>;
using D8 = hn::Rebind<std::uint8_t, D16>;

// Samples on either side of a pixel's that the pass across reads.
constexpr int MARGIN = 4 * BLUR_RADIUS;

// Output rows made together down the columns: each source row is widened
// once for all of them, which more than pays for the registers it holds.
constexpr int ROWS = 4;

// Runs body(i) for vectors of `n` lanes from 0 to `count`. The last one ends
// at `count`, overlapping the one before: every lane is computed on its own,
// so lanes done twice come out the same. Below one vector, one at 0: the
// buffers must hold a whole vector.
template <class Body>
HWY_INLINE void each_vector(int count, int n, Body body) {
    int i = 0;
    for (; i + n <= count; i += n) body(i);
    if (i < count) body(count >= n ? count - n : 0);
}

// R rows down the columns at once from the 2 x BLUR_RADIUS + R rows of bytes
// they need, each of those widened once.
template <int R>
void down(const std::uint8_t* const* rows, std::uint16_t* const* out, int count, const V16* w) {
    const D16 d;
    const D8 d8;
    const int n = static_cast<int>(hn::Lanes(d));
    constexpr int SOURCES = 2 * BLUR_RADIUS + R;
    const std::uint8_t* from[SOURCES];
    std::copy_n(rows, SOURCES, from);
    // Rows shorter than a vector are read from copies that are not.
    alignas(64) std::uint8_t short_rows[SOURCES][HWY_MAX_BYTES];
    if (count < n)
        for (int j = 0; j < SOURCES; ++j) {
            std::memset(short_rows[j], 0, sizeof short_rows[j]);
            from[j] = static_cast<const std::uint8_t*>(std::memcpy(short_rows[j], rows[j], count));
        }
    each_vector(count, n, [&](int i) {
        V16 s[SOURCES];
        for (int j = 0; j < SOURCES; ++j)
            s[j] = hn::ShiftLeft<7>(hn::PromoteTo(d, hn::LoadU(d8, from[j] + i)));
        for (int r = 0; r < R; ++r) {
            const V16* mid = s + r + BLUR_RADIUS;
            auto acc = hn::MulHigh(mid[0], w[0]);
            for (int k = 1; k <= BLUR_RADIUS; ++k)
                acc = hn::Add(acc, hn::MulHigh(hn::Add(mid[-k], mid[k]), w[k]));
            hn::StoreU(acc, d, out[r] + i);
        }
    });
}

// One row across, rounded to bytes, from a row whose `centre` has MARGIN
// readable samples on either side (and a vector past its end).
void across(const std::uint16_t* centre, std::uint8_t* out, int count, const V16* w) {
    const D16 d;
    const hn::RebindToSigned<D16> di16;
    const D8 d8;
    const int n = static_cast<int>(hn::Lanes(d));
    // (acc + 64) >> 7, for sums below 2^15.
    const auto to_levels = hn::Set(di16, 256);
    const auto at = [&](int i, std::uint8_t* to) {
        auto acc = hn::MulHigh(hn::LoadU(d, centre + i), w[0]);
        for (int k = 1; k <= BLUR_RADIUS; ++k)
            acc = hn::Add(acc, hn::MulHigh(hn::Add(hn::LoadU(d, centre + i - 4 * k),
                                                   hn::LoadU(d, centre + i + 4 * k)),
                                           w[k]));
        const auto level = hn::MulFixedPoint15(hn::BitCast(di16, acc), to_levels);
        hn::StoreU(hn::DemoteTo(d8, level), d8, to + i);
    };
    if (count >= n) {
        each_vector(count, n, [&](int i) { at(i, out); });
        return;
    }
    alignas(64) std::uint8_t buffer[HWY_MAX_BYTES];
    at(0, buffer);
    std::memcpy(out, buffer, count);
}

// Down the columns a few rows at a time, each into a row of samples padded
// with its repeated edge pixels, then across each of those.
void BlurRows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first, int end,
              const std::uint16_t* weights) {
    const D16 d;
    const int n = static_cast<int>(hn::Lanes(d));
    V16 w[BLUR_RADIUS + 1];
    for (int k = 0; k <= BLUR_RADIUS; ++k) w[k] = hn::Set(d, weights[k]);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const int count = width * 4;
    const int last = height - 1;

    // Rows of samples with MARGIN on either side for the edge pixels
    // repeated, each starting a cache line.
    const std::size_t padded = (std::size_t(count) + 2 * MARGIN + n + 31) / 32 * 32 + 32;
    auto buffer = hwy::AllocateAligned<std::uint16_t>(padded * ROWS);
    // A row shorter than a vector is made and read in whole vectors, the
    // lanes past its end (and their bytes) left aside.
    if (count < n) std::fill_n(buffer.get(), padded * ROWS, 0);
    std::uint16_t* centres[ROWS];
    for (int r = 0; r < ROWS; ++r) centres[r] = buffer.get() + padded * r + 32;

    for (int y = first; y < end;) {
        const int now = end - y >= ROWS ? ROWS : 1;
        const std::uint8_t* rows[2 * BLUR_RADIUS + ROWS];
        for (int j = 0; j < 2 * BLUR_RADIUS + now; ++j)
            rows[j] = in + std::size_t(std::clamp(y - BLUR_RADIUS + j, 0, last)) * stride;
        if (now == ROWS)
            down<ROWS>(rows, centres, count, w);
        else
            down<1>(rows, centres, count, w);
        for (int r = 0; r < now; ++r) {
            std::uint16_t* centre = centres[r];
            for (int k = 1; k <= BLUR_RADIUS; ++k)
                for (int c = 0; c < 4; ++c) {
                    centre[-4 * k + c] = centre[c];
                    centre[count - 4 + 4 * k + c] = centre[count - 4 + c];
                }
            across(centre, out + std::size_t(y + r) * stride, count, w);
        }
        y += now;
    }
}

}  // namespace ostrelu::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ostrelu::kernels {

HWY_EXPORT(BlurRows);

void blur_rows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first, int end,
               const std::uint16_t* weights) {
    HWY_DYNAMIC_DISPATCH(BlurRows)(in, width, height, out, first, end, weights);
}

}  // namespace ostrelu::kernels
#endif  // HWY_ONCE
