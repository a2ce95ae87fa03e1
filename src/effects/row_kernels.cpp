// Compiled once per vector target: Highway includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "effects/row_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effects/row_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ostrelu::kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::ScalableTag<std::uint32_t>;
using V32 = hn::Vec<D32>;

inline const std::uint32_t* words(const std::uint8_t* p) {
    return reinterpret_cast<const std::uint32_t*>(p);
}
inline std::uint32_t* words(std::uint8_t* p) {
    return reinterpret_cast<std::uint32_t*>(p);
}

// A constant kept in a register through a loop: without this the compiler
// makes some again from an immediate at every step.
template <class V>
HWY_INLINE V held(V v) {
#if defined(__GNUC__) && HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR
    asm("" : "+v"(v.raw));
#endif
    return v;
}

// Maps whole pixels, one vector of them at a time. The last few pixels go
// through a vector-sized buffer, so they take exactly the same path.
template <class PixelsOp>
HWY_INLINE void map_pixels(const std::uint8_t* in, std::uint8_t* out, int pixels, PixelsOp op) {
    const D32 d;
    const int n = static_cast<int>(hn::Lanes(d));
    int i = 0;
    for (; i + n <= pixels; i += n) hn::StoreU(op(hn::LoadU(d, words(in) + i)), d, words(out) + i);
    if (i < pixels) {
        alignas(64) std::uint32_t buffer[HWY_MAX_BYTES / 4] = {};
        const std::size_t rest = static_cast<std::size_t>(pixels - i) * 4;
        std::memcpy(buffer, in + std::size_t(i) * 4, rest);
        hn::Store(op(hn::Load(d, buffer)), d, buffer);
        std::memcpy(out + std::size_t(i) * 4, buffer, rest);
    }
}

template <int shift>
HWY_INLINE V32 channel(V32 pixels) {
    return hn::And(hn::ShiftRight<shift>(pixels), hn::Set(D32(), 0xffu));
}

// mr R + mg G + mb B per pixel, for weights below 2^15.
template <std::uint32_t mr, std::uint32_t mg, std::uint32_t mb>
HWY_INLINE V32 weighted_sum(V32 pixels, V32 low = hn::Set(D32(), 0x00ff00ffu)) {
    const D32 d;
#if HWY_ARCH_X86 && HWY_TARGET != HWY_SCALAR
    // One multiply-add of 16-bit pairs takes R and B of each pixel, another G:
    // both leave the sum of their pair in the pixel's 32 bits.
    const hn::RebindToSigned<D32> di;
    const hn::Repartition<std::int16_t, D32> d16;
    const auto red_blue = hn::BitCast(d16, hn::And(pixels, low));
    const auto green_alpha = hn::BitCast(d16, hn::And(hn::ShiftRight<8>(pixels), low));
    auto unused = hn::Zero(di);
    const auto sum = hn::ReorderWidenMulAccumulate(
        di, green_alpha, hn::BitCast(d16, hn::Set(d, mg)),
        hn::ReorderWidenMulAccumulate(di, red_blue, hn::BitCast(d16, hn::Set(d, mr | mb << 16)),
                                      hn::Zero(di), unused),
        unused);
    return hn::BitCast(d, sum);
#else
    (void)low;
    return hn::Add(hn::Add(hn::Mul(channel<0>(pixels), hn::Set(d, mr)),
                           hn::Mul(channel<8>(pixels), hn::Set(d, mg))),
                   hn::Mul(channel<16>(pixels), hn::Set(d, mb)));
#endif
}

// (299 R + 587 G + 114 B + 500) / 1000 per pixel. The sum is below 2^18; its
// eighth is divided by 125 as a multiplication by 33555 / 2^22, which is exact
// for every number up to 31937.
HWY_INLINE V32 luma(V32 pixels) {
    const D32 d;
    const V32 sum = hn::Add(weighted_sum<299, 587, 114>(pixels), hn::Set(d, 500u));
    return hn::ShiftRight<22>(hn::Mul(hn::ShiftRight<3>(sum), hn::Set(d, 33555u)));
}

template <class V>
HWY_INLINE V pack(V r, V g, V b, V alpha_bits) {
    return hn::Or(hn::Or(r, hn::ShiftLeft<8>(g)), hn::Or(hn::ShiftLeft<16>(b), alpha_bits));
}

void GrayscaleRow(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    const D32 d;
    map_pixels(in, out, pixels, [d](V32 v) {
        return hn::Or(hn::Mul(luma(v), hn::Set(d, 0x010101u)), hn::Set(d, 0xff000000u));
    });
}

std::uint64_t LumaSumRow(const std::uint8_t* in, int pixels) {
    const D32 d;
    const int n = static_cast<int>(hn::Lanes(d));
    std::uint64_t total = 0;
    int i = 0;
    // Each lane adds at most 255 per step: blocks of 2^16 steps cannot overflow.
    while (i + n <= pixels) {
        V32 sum = hn::Zero(d);
        const int end = i + std::min(pixels - i, n << 16) / n * n;
        for (; i < end; i += n) sum = hn::Add(sum, luma(hn::LoadU(d, words(in) + i)));
        total += hn::GetLane(hn::SumOfLanes(d, sum));
    }
    for (; i < pixels; ++i) {
        const std::uint8_t* p = in + std::size_t(i) * 4;
        total += (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u;
    }
    return total;
}

// One channel of the sepia matrix exactly as defined: in double precision,
// the terms added red, green, blue, then truncated and capped at 255.
inline std::uint32_t sepia_channel(double r, double g, double b, double mr, double mg, double mb) {
    const double v = mr * r + mg * g + mb * b;
    return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
}

inline std::uint32_t sepia_word(std::uint32_t pixel) {
    const double r = pixel & 0xffu, g = (pixel >> 8) & 0xffu, b = (pixel >> 16) & 0xffu;
    return sepia_channel(r, g, b, 0.393, 0.769, 0.189) |
           sepia_channel(r, g, b, 0.349, 0.686, 0.168) << 8 |
           sepia_channel(r, g, b, 0.272, 0.534, 0.131) << 16 | 0xff000000u;
}

// The sepia matrix in thousandths, worked out in integers: a sum s of 393 R +
// 769 G + 189 B (and so on) that is not a multiple of 1000 lies at least 0.001
// away from every whole number, far beyond the error of the double-precision
// sum, so the truncated double is s / 1000. Where s is a nonzero multiple of
// 1000 the double may fall just below it; those few pixels are worked out in
// double precision.
struct SepiaChannel {
    V32 level;  // s / 1000, capped at 255
    V32 key;    // below 67109 exactly when 1000 divides s
};

struct SepiaConstants {
    V32 low, reciprocal, fraction, cap, colour, alpha;
};

template <std::uint32_t mr, std::uint32_t mg, std::uint32_t mb>
HWY_INLINE SepiaChannel sepia_thousandths(V32 pixels, const SepiaConstants& k) {
    const V32 sum = weighted_sum<mr, mg, mb>(pixels, k.low);
    // The sum is below 2^19. Its eighth n is divided by 125 as n x 67109 / 2^23,
    // exact for every such n; the low 23 bits of that product are below 67109
    // exactly when 125 divides n. The three low bits of the sum, put above
    // those 23, make the key no smaller unless 8 divides the sum too.
    const V32 scaled = hn::Mul(hn::ShiftRight<3>(sum), k.reciprocal);
    return {hn::Min(hn::ShiftRight<23>(scaled), k.cap),
            hn::Or(hn::And(scaled, k.fraction), hn::ShiftLeft<29>(sum))};
}

void SepiaRow(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    const D32 d;
    const SepiaConstants k{held(hn::Set(d, 0x00ff00ffu)), held(hn::Set(d, 67109u)),
                           held(hn::Set(d, 0x7fffffu)),   held(hn::Set(d, 255u)),
                           held(hn::Set(d, 0x00ffffffu)), held(hn::Set(d, 0xff000000u))};
    map_pixels(in, out, pixels, [&](V32 v) {
        const SepiaChannel red = sepia_thousandths<393, 769, 189>(v, k);
        const SepiaChannel green = sepia_thousandths<349, 686, 168>(v, k);
        const SepiaChannel blue = sepia_thousandths<272, 534, 131>(v, k);
        const V32 made = pack(red.level, green.level, blue.level, k.alpha);
        // Black sums to 0 in every channel, exactly in double precision too.
        const auto doubtful =
            hn::And(hn::Lt(hn::Min(hn::Min(red.key, green.key), blue.key), k.reciprocal),
                    hn::Ne(hn::And(v, k.colour), hn::Zero(d)));
        if (hn::AllFalse(d, doubtful)) return made;
        alignas(64) std::uint32_t source[HWY_MAX_BYTES / 4];
        alignas(64) std::uint32_t result[HWY_MAX_BYTES / 4];
        alignas(64) std::uint32_t redo[HWY_MAX_BYTES / 4];
        hn::Store(v, d, source);
        hn::Store(made, d, result);
        hn::Store(hn::VecFromMask(d, doubtful), d, redo);
        for (std::size_t i = 0; i < hn::Lanes(d); ++i)
            if (redo[i]) result[i] = sepia_word(source[i]);
        return hn::Load(d, result);
    });
}

void BlendRowByTable(const std::uint8_t* in, std::uint8_t* out, int pixels,
                     const std::uint8_t* table, bool row_per_luma) {
    const D32 d;
    const hn::RebindToSigned<D32> di;
    const std::uint32_t* base = words(table);
    map_pixels(in, out, pixels, [&](V32 v) {
        const V32 row = row_per_luma ? hn::ShiftLeft<8>(luma(v)) : hn::Zero(d);
        const auto look_up = [&](V32 c) {
            const auto offset = hn::BitCast(di, hn::Add(row, c));
            return hn::And(hn::GatherOffset(d, base, offset), hn::Set(d, 0xffu));
        };
        return pack(look_up(channel<0>(v)), look_up(channel<8>(v)), look_up(channel<16>(v)),
                    hn::And(v, hn::Set(d, 0xff000000u)));
    });
}

void BlendRowFixed(const std::uint8_t* in, std::uint8_t* out, int pixels, int level,
                   std::int32_t multiplier, std::int32_t offset) {
    const D32 d;
    const hn::RebindToSigned<D32> di;
    const auto m = hn::Set(di, multiplier), c = hn::Set(di, offset);
    const auto zero = hn::Zero(di), top = hn::Set(di, 255);
    map_pixels(in, out, pixels, [&](V32 v) {
        const auto reference = level < 0 ? hn::BitCast(di, luma(v)) : hn::Set(di, level);
        const auto blend = [&](V32 channel_value) {
            const auto x = hn::Sub(hn::BitCast(di, channel_value), reference);
            const auto moved = hn::ShiftRight<BLEND_SHIFT>(hn::Add(hn::Mul(x, m), c));
            return hn::BitCast(d, hn::Min(hn::Max(hn::Add(reference, moved), zero), top));
        };
        return pack(blend(channel<0>(v)), blend(channel<8>(v)), blend(channel<16>(v)),
                    hn::And(v, hn::Set(d, 0xff000000u)));
    });
}

void MirrorRow(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    const D32 d;
    const int n = static_cast<int>(hn::Lanes(d));
    const std::uint32_t* src = words(in);
    std::uint32_t* dst = words(out);
    int x = 0;
    for (; x + n <= pixels; x += n)
        hn::StoreU(hn::Reverse(d, hn::LoadU(d, src + pixels - x - n)), d, dst + x);
    for (; x < pixels; ++x) dst[x] = src[pixels - 1 - x];
}

// Blocks of this many output rows and columns: the source rows a block reads
// and the rows it writes stay in the first-level cache.
constexpr int TURN_TILE = 64;

#if HWY_TARGET != HWY_SCALAR
// Output rows y .. y + 3 at columns x .. x + 3: source rows x .. x + 3 at the
// four columns from `column`, transposed; source column j is output row y + 3 - j.
HWY_INLINE void turn_block_4(const std::uint32_t* s, std::size_t in_stride, std::uint32_t* row,
                             std::size_t out_stride) {
    const hn::FixedTag<std::uint32_t, 4> d4;
    const auto v0 = hn::LoadU(d4, s);
    const auto v1 = hn::LoadU(d4, s + in_stride);
    const auto v2 = hn::LoadU(d4, s + 2 * in_stride);
    const auto v3 = hn::LoadU(d4, s + 3 * in_stride);
    const auto t0 = hn::InterleaveLower(d4, v0, v1);  // v0[0] v1[0] v0[1] v1[1]
    const auto t1 = hn::InterleaveLower(d4, v2, v3);
    const auto t2 = hn::InterleaveUpper(d4, v0, v1);  // v0[2] v1[2] v0[3] v1[3]
    const auto t3 = hn::InterleaveUpper(d4, v2, v3);
    hn::StoreU(hn::ConcatUpperUpper(d4, t3, t2), d4, row);
    hn::StoreU(hn::ConcatLowerLower(d4, t3, t2), d4, row + out_stride);
    hn::StoreU(hn::ConcatUpperUpper(d4, t1, t0), d4, row + 2 * out_stride);
    hn::StoreU(hn::ConcatLowerLower(d4, t1, t0), d4, row + 3 * out_stride);
}
#endif

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET <= HWY_AVX2
// The same for 8 x 8 pixels, in vectors of 8.
HWY_INLINE void turn_block_8(const std::uint32_t* s, std::size_t in_stride, std::uint32_t* row,
                             std::size_t out_stride) {
    const hn::FixedTag<std::uint32_t, 8> d;
    const hn::Repartition<std::uint64_t, decltype(d)> d64;
    hn::Vec<decltype(d)> v[8];
    for (int i = 0; i < 8; ++i) v[i] = hn::LoadU(d, s + std::size_t(i) * in_stride);
    // Pairs of rows interleaved by pixel, then by pairs of pixels: u[k] holds
    // columns k and k + 4 of all rows, as four rows in each 128-bit half.
    hn::Vec<decltype(d)> u[8];
    for (int half = 0; half < 2; ++half) {
        const hn::Vec<decltype(d)>* r = v + 4 * half;
        const auto a = hn::BitCast(d64, hn::InterleaveLower(d, r[0], r[1]));
        const auto b = hn::BitCast(d64, hn::InterleaveLower(d, r[2], r[3]));
        const auto c = hn::BitCast(d64, hn::InterleaveUpper(d, r[0], r[1]));
        const auto e = hn::BitCast(d64, hn::InterleaveUpper(d, r[2], r[3]));
        u[4 * half + 0] = hn::BitCast(d, hn::InterleaveLower(d64, a, b));
        u[4 * half + 1] = hn::BitCast(d, hn::InterleaveUpper(d64, a, b));
        u[4 * half + 2] = hn::BitCast(d, hn::InterleaveLower(d64, c, e));
        u[4 * half + 3] = hn::BitCast(d, hn::InterleaveUpper(d64, c, e));
    }
    for (int k = 0; k < 4; ++k) {
        // Column k goes to output row 7 - k, column k + 4 to row 3 - k.
        hn::StoreU(hn::ConcatLowerLower(d, u[4 + k], u[k]), d,
                   row + std::size_t(7 - k) * out_stride);
        hn::StoreU(hn::ConcatUpperUpper(d, u[4 + k], u[k]), d,
                   row + std::size_t(3 - k) * out_stride);
    }
}
#endif

void QuarterTurnRows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first,
                     int end) {
    const std::uint32_t* src = words(in);
    std::uint32_t* dst = words(out);
    const std::size_t in_stride = static_cast<std::size_t>(width);
    const std::size_t out_stride = static_cast<std::size_t>(height);
    const auto at = [&](int x, int y) { return src[std::size_t(y) * in_stride + std::size_t(x)]; };
    // Output rows y .. y + n - 1, columns x0 .. x1 - 1, in blocks of n x n.
    const auto rows = [&](int y, int n, int x0, int x1, auto block) {
        const std::size_t column = static_cast<std::size_t>(width - n - y);
        std::uint32_t* row = dst + std::size_t(y) * out_stride;
        int x = x0;
        for (; x + n <= x1; x += n) block(src + std::size_t(x) * in_stride + column, row + x);
        for (; x < x1; ++x)
            for (int j = 0; j < n; ++j) row[j * out_stride + x] = at(width - 1 - y - j, x);
    };
    (void)rows;
    for (int y0 = first; y0 < end; y0 += TURN_TILE) {
        const int y1 = std::min(end, y0 + TURN_TILE);
        // The source columns of these output rows, as cache lines.
        const std::size_t column_bytes = std::size_t(width - y1) * 4;
        const std::size_t span_bytes = std::size_t(y1 - y0) * 4;
        for (int x0 = 0; x0 < height; x0 += TURN_TILE) {
            const int x1 = std::min(height, x0 + TURN_TILE);
            // Each source row gives a block only a few cache lines, too few
            // for the processor to see a stream: ask for the next block's
            // lines while this one is turned.
            for (int x = x1; x < std::min(height, x1 + TURN_TILE); ++x) {
                const std::uint8_t* line = in + std::size_t(x) * in_stride * 4 + column_bytes;
                for (std::size_t b = 0; b < span_bytes + 63; b += 64) hwy::Prefetch(line + b);
            }
            int y = y0;
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET <= HWY_AVX2
            for (; y + 8 <= y1; y += 8)
                rows(y, 8, x0, x1, [&](const std::uint32_t* s, std::uint32_t* row) {
                    turn_block_8(s, in_stride, row, out_stride);
                });
#endif
#if HWY_TARGET != HWY_SCALAR
            for (; y + 4 <= y1; y += 4)
                rows(y, 4, x0, x1, [&](const std::uint32_t* s, std::uint32_t* row) {
                    turn_block_4(s, in_stride, row, out_stride);
                });
#endif
            for (; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    dst[std::size_t(y) * out_stride + x] = at(width - 1 - y, x);
        }
    }
}

// One output byte of the sharpening, with its neighbours' offsets given.
inline std::uint8_t sharpen_byte(const std::uint8_t* a, const std::uint8_t* c,
                                 const std::uint8_t* b, int i, int left, int right) {
    const int sum =
        a[left] + c[left] + b[left] + a[i] + c[i] + b[i] + a[right] + c[right] + b[right];
    return static_cast<std::uint8_t>(std::clamp((17 * c[i] - sum + 4) >> 3, 0, 255));
}

void SharpenRow(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                std::uint8_t* out, int bytes) {
    const hn::ScalableTag<std::int16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const int n = static_cast<int>(hn::Lanes(d16));
    const auto column = [&](int at) {
        return hn::Add(hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, above + at)),
                               hn::PromoteTo(d16, hn::LoadU(d8, centre + at))),
                       hn::PromoteTo(d16, hn::LoadU(d8, below + at)));
    };
    // The first and last pixel repeat themselves as their outer neighbour.
    const int edge = std::min(4, bytes);
    for (int i = 0; i < edge; ++i)
        out[i] = sharpen_byte(above, centre, below, i, i, i + 4 < bytes ? i + 4 : i);
    int i = edge;
    for (; i + n + 4 <= bytes; i += n) {
        const auto sum = hn::Add(hn::Add(column(i - 4), column(i)), column(i + 4));
        const auto c = hn::PromoteTo(d16, hn::LoadU(d8, centre + i));
        const auto total = hn::Sub(hn::Mul(c, hn::Set(d16, 17)), sum);
        const auto rounded = hn::ShiftRight<3>(hn::Add(total, hn::Set(d16, 4)));
        hn::StoreU(hn::DemoteTo(d8, rounded), d8, out + i);
    }
    for (; i < bytes; ++i)
        out[i] = sharpen_byte(above, centre, below, i, i - 4, i + 4 < bytes ? i + 4 : i);
}

}  // namespace ostrelu::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ostrelu::kernels {

HWY_EXPORT(GrayscaleRow);
HWY_EXPORT(SepiaRow);
HWY_EXPORT(LumaSumRow);
HWY_EXPORT(BlendRowByTable);
HWY_EXPORT(BlendRowFixed);
HWY_EXPORT(MirrorRow);
HWY_EXPORT(QuarterTurnRows);
HWY_EXPORT(SharpenRow);

void grayscale_row(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    HWY_DYNAMIC_DISPATCH(GrayscaleRow)(in, out, pixels);
}
void sepia_row(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    HWY_DYNAMIC_DISPATCH(SepiaRow)(in, out, pixels);
}
std::uint64_t luma_sum_row(const std::uint8_t* in, int pixels) {
    return HWY_DYNAMIC_DISPATCH(LumaSumRow)(in, pixels);
}
void blend_row_by_table(const std::uint8_t* in, std::uint8_t* out, int pixels,
                        const std::uint8_t* table, bool row_per_luma) {
    HWY_DYNAMIC_DISPATCH(BlendRowByTable)(in, out, pixels, table, row_per_luma);
}
void blend_row_fixed(const std::uint8_t* in, std::uint8_t* out, int pixels, int level,
                     std::int32_t multiplier, std::int32_t offset) {
    HWY_DYNAMIC_DISPATCH(BlendRowFixed)(in, out, pixels, level, multiplier, offset);
}
void mirror_row(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    HWY_DYNAMIC_DISPATCH(MirrorRow)(in, out, pixels);
}
void quarter_turn_rows(const std::uint8_t* in, int width, int height, std::uint8_t* out, int first,
                       int end) {
    HWY_DYNAMIC_DISPATCH(QuarterTurnRows)(in, width, height, out, first, end);
}
void sharpen_row(const std::uint8_t* above, const std::uint8_t* centre, const std::uint8_t* below,
                 std::uint8_t* out, int bytes) {
    HWY_DYNAMIC_DISPATCH(SharpenRow)(above, centre, below, out, bytes);
}

}  // namespace ostrelu::kernels
#endif  // HWY_ONCE
