// Compiled once per vector target: Highway includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "effects/blur_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/aligned_allocator.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effects/blur_kernels.h"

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
static_assert(ROWS == 4, "BlurRows makes the rows left over in threes, twos and ones");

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

// Rows shorter than `length` are read from copies that are not.
template <int SOURCES, int length>
struct Sources {
    const std::uint8_t* rows[SOURCES];
    alignas(64) std::uint8_t copies[SOURCES][length];

    Sources(const std::uint8_t* const* from, int count) {
        std::copy_n(from, SOURCES, rows);
        if (count >= length) return;
        for (int j = 0; j < SOURCES; ++j) {
            std::memset(copies[j], 0, length);
            rows[j] = static_cast<const std::uint8_t*>(std::memcpy(copies[j], from[j], count));
        }
    }
};

// R rows down the columns at once from the 2 x BLUR_RADIUS + R rows of bytes
// they need, each of those widened once.
template <int R>
void down(const std::uint8_t* const* rows, std::uint16_t* const* out, int count, const V16* w) {
    const D16 d;
    const D8 d8;
    constexpr int SOURCES = 2 * BLUR_RADIUS + R;
    const Sources<SOURCES, HWY_MAX_BYTES> from(rows, count);
    each_vector(count, static_cast<int>(hn::Lanes(d)), [&](int i) {
        V16 s[SOURCES];
        for (int j = 0; j < SOURCES; ++j)
            s[j] = hn::ShiftLeft<7>(hn::PromoteTo(d, hn::LoadU(d8, from.rows[j] + i)));
        for (int r = 0; r < R; ++r) {
            const V16* mid = s + r + BLUR_RADIUS;
            auto acc = hn::MulHigh(mid[0], w[0]);
            for (int k = 1; k <= BLUR_RADIUS; ++k)
                acc = hn::Add(acc, hn::MulHigh(hn::Add(mid[-k], mid[k]), w[k]));
            hn::StoreU(acc, d, out[r] + i);
        }
    });
}

// Whether two vectors of levels are packed into one by a single instruction.
#undef OSTRELU_PACK_PAIRS
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_SSSE3
#define OSTRELU_PACK_PAIRS 1
#else
#define OSTRELU_PACK_PAIRS 0
#endif

#if OSTRELU_PACK_PAIRS
// Two vectors of levels 0 to 255 as one of bytes, in order.
HWY_INLINE hn::Vec<hn::Repartition<std::uint8_t, D16>> bytes_of(
    hn::Vec<hn::RebindToSigned<D16>> lo, hn::Vec<hn::RebindToSigned<D16>> hi) {
#if HWY_TARGET <= HWY_AVX3
    const __m512i packed = _mm512_packus_epi16(lo.raw, hi.raw);
    return {_mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed)};
#elif HWY_TARGET == HWY_AVX2
    return {_mm256_permute4x64_epi64(_mm256_packus_epi16(lo.raw, hi.raw), 0xd8)};
#else
    return {_mm_packus_epi16(lo.raw, hi.raw)};
#endif
}
#endif

// One row across, rounded to bytes, from a row whose `centre` has MARGIN
// samples on either side; 32 samples before it and 32 past its end must be
// readable.
void across(const std::uint16_t* centre, std::uint8_t* out, int count, const V16* w) {
    const D16 d;
    const hn::RebindToSigned<D16> di16;
    // (acc + 64) >> 7, for sums below 2^15.
    const auto to_levels = hn::Set(di16, 256);
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    // A vector holds eight pixels: the neighbours are taken from it and the
    // vectors on either side, shifted by whole pixels in registers, which
    // costs less than loads that straddle cache lines.
    const auto level = [&](int i) {
        const __m512i before = hn::LoadU(d, centre + i - 32).raw;
        const __m512i here = hn::LoadU(d, centre + i).raw;
        const __m512i after = hn::LoadU(d, centre + i + 32).raw;
        auto acc = hn::MulHigh(V16{here}, w[0]);
        const auto tap = [&](auto k) {
            const V16 left{_mm512_alignr_epi64(here, before, 8 - decltype(k)::value)};
            const V16 right{_mm512_alignr_epi64(after, here, decltype(k)::value)};
            acc = hn::Add(acc, hn::MulHigh(hn::Add(left, right), w[decltype(k)::value]));
        };
        tap(std::integral_constant<int, 1>());
        tap(std::integral_constant<int, 2>());
        tap(std::integral_constant<int, 3>());
        tap(std::integral_constant<int, 4>());
        tap(std::integral_constant<int, 5>());
        tap(std::integral_constant<int, 6>());
        return hn::MulFixedPoint15(hn::BitCast(di16, acc), to_levels);
    };
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
    // A vector holds four pixels: the neighbours two, four and six pixels
    // away are halves of whole vectors, the others are loaded.
    const auto level = [&](int i) {
        const __m256i before2 = hn::LoadU(d, centre + i - 32).raw;
        const __m256i before = hn::LoadU(d, centre + i - 16).raw;
        const __m256i here = hn::LoadU(d, centre + i).raw;
        const __m256i after = hn::LoadU(d, centre + i + 16).raw;
        const __m256i after2 = hn::LoadU(d, centre + i + 32).raw;
        const auto pair = [&](__m256i left, __m256i right) {
            return hn::Add(V16{left}, V16{right});
        };
        const auto loaded = [&](int k) {
            return hn::Add(hn::LoadU(d, centre + i - 4 * k), hn::LoadU(d, centre + i + 4 * k));
        };
        auto acc = hn::MulHigh(V16{here}, w[0]);
        acc = hn::Add(acc, hn::MulHigh(loaded(1), w[1]));
        acc = hn::Add(acc, hn::MulHigh(pair(_mm256_permute2x128_si256(before, here, 0x21),
                                            _mm256_permute2x128_si256(here, after, 0x21)),
                                       w[2]));
        acc = hn::Add(acc, hn::MulHigh(loaded(3), w[3]));
        acc = hn::Add(acc, hn::MulHigh(pair(before, after), w[4]));
        acc = hn::Add(acc, hn::MulHigh(loaded(5), w[5]));
        acc = hn::Add(acc, hn::MulHigh(pair(_mm256_permute2x128_si256(before2, before, 0x21),
                                            _mm256_permute2x128_si256(after, after2, 0x21)),
                                       w[6]));
        return hn::MulFixedPoint15(hn::BitCast(di16, acc), to_levels);
    };
#else
    const auto level = [&](int i) {
        auto acc = hn::MulHigh(hn::LoadU(d, centre + i), w[0]);
        for (int k = 1; k <= BLUR_RADIUS; ++k)
            acc = hn::Add(acc, hn::MulHigh(hn::Add(hn::LoadU(d, centre + i - 4 * k),
                                                   hn::LoadU(d, centre + i + 4 * k)),
                                           w[k]));
        return hn::MulFixedPoint15(hn::BitCast(di16, acc), to_levels);
    };
#endif
    const int n = static_cast<int>(hn::Lanes(d));
#if OSTRELU_PACK_PAIRS
    // Two vectors at a time, packed together into one.
    const hn::Repartition<std::uint8_t, D16> d8;
    const auto at = [&](int i, std::uint8_t* to) {
        hn::StoreU(bytes_of(level(i), level(i + n)), d8, to + i);
    };
    const int step = 2 * n;
#else
    const auto at = [&](int i, std::uint8_t* to) {
        hn::StoreU(hn::DemoteTo(D8(), level(i)), D8(), to + i);
    };
    const int step = n;
#endif
    if (count >= step) {
        each_vector(count, step, [&](int i) { at(i, out); });
        return;
    }
    alignas(64) std::uint8_t buffer[2 * HWY_MAX_BYTES];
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
    // repeated, and room for the whole vectors read around them; each row
    // starts a cache line.
    const std::size_t padded = (std::size_t(count) + 2 * MARGIN + 2 * n + 31) / 32 * 32 + 32;
    auto buffer = hwy::AllocateAligned<std::uint16_t>(padded * ROWS);
    // A row shorter than a vector is made and read in whole vectors, the
    // lanes past its end (and their bytes) left aside.
    if (count < 2 * n) std::fill_n(buffer.get(), padded * ROWS, 0);
    std::uint16_t* centres[ROWS];
    for (int r = 0; r < ROWS; ++r) centres[r] = buffer.get() + padded * r + 32;

    for (int y = first; y < end;) {
        const int now = std::min(ROWS, end - y);
        const std::uint8_t* rows[2 * BLUR_RADIUS + ROWS];
        for (int j = 0; j < 2 * BLUR_RADIUS + now; ++j)
            rows[j] = in + std::size_t(std::clamp(y - BLUR_RADIUS + j, 0, last)) * stride;
        switch (now) {
            case 1:
                down<1>(rows, centres, count, w);
                break;
            case 2:
                down<2>(rows, centres, count, w);
                break;
            case 3:
                down<3>(rows, centres, count, w);
                break;
            default:
                down<ROWS>(rows, centres, count, w);
        }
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
