// Compiled once per vector target: Highway includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "picture/reduce_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "picture/parallel.h"
#include "picture/reduce_rows.h"

HWY_BEFORE_NAMESPACE();
namespace ostrelu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Blocks of fewer pixels than this are averaged in single precision.
constexpr std::uint64_t LARGEST_FLOAT_BLOCK = 4096;

// sums[i] = the sum of rows[r][i] over `rows` rows, for i in [first, end):
// each block of sums is added up in a register and stored once. In 16-bit
// sums (the caller keeps them from overflowing)...
void SumRows16(const std::uint8_t* const* rows, int count_rows, std::uint16_t* sums, int first,
               int end) {
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const int n = static_cast<int>(hn::Lanes(d16));
    int i = first;
    for (; i + 2 * n <= end; i += 2 * n) {
        auto acc0 = hn::Zero(d16);
        auto acc1 = hn::Zero(d16);
        for (int r = 0; r < count_rows; ++r) {
            const std::uint8_t* row = rows[r] + i;
            acc0 = hn::Add(acc0, hn::PromoteTo(d16, hn::LoadU(d8, row)));
            acc1 = hn::Add(acc1, hn::PromoteTo(d16, hn::LoadU(d8, row + n)));
        }
        hn::StoreU(acc0, d16, sums + i);
        hn::StoreU(acc1, d16, sums + i + n);
    }
    for (; i + n <= end; i += n) {
        auto acc = hn::Zero(d16);
        for (int r = 0; r < count_rows; ++r)
            acc = hn::Add(acc, hn::PromoteTo(d16, hn::LoadU(d8, rows[r] + i)));
        hn::StoreU(acc, d16, sums + i);
    }
    for (; i < end; ++i) {
        std::uint32_t acc = 0;
        for (int r = 0; r < count_rows; ++r) acc += rows[r][i];
        sums[i] = static_cast<std::uint16_t>(acc);
    }
}

// ...or in 32-bit sums.
void SumRows32(const std::uint8_t* const* rows, int count_rows, std::uint32_t* sums, int count) {
    const hn::ScalableTag<std::uint32_t> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> d8;
    const int n = static_cast<int>(hn::Lanes(d32));
    int i = 0;
    for (; i + n <= count; i += n) {
        auto acc = hn::Zero(d32);
        for (int r = 0; r < count_rows; ++r)
            acc = hn::Add(acc, hn::PromoteTo(d32, hn::LoadU(d8, rows[r] + i)));
        hn::StoreU(acc, d32, sums + i);
    }
    for (; i < count; ++i) {
        std::uint32_t acc = 0;
        for (int r = 0; r < count_rows; ++r) acc += rows[r][i];
        sums[i] = acc;
    }
}

// out[4 ox + k] = the sum of sums[4 x + k] over the span of source columns
// [xs[ox], xs[ox + 1]), for `width` output pixels: one pixel's four channels
// in one vector.
void SumSpans16(const std::uint16_t* sums, const int* xs, int width, std::uint32_t* out) {
#if HWY_TARGET != HWY_SCALAR
    const hn::FixedTag<std::uint32_t, 4> d32;
    const hn::Rebind<std::uint16_t, decltype(d32)> d16;
    for (int ox = 0; ox < width; ++ox) {
        auto acc = hn::Zero(d32);
        for (int x = xs[ox]; x < xs[ox + 1]; ++x)
            acc = hn::Add(acc, hn::PromoteTo(d32, hn::LoadU(d16, sums + std::size_t(x) * 4)));
        hn::StoreU(acc, d32, out + std::size_t(ox) * 4);
    }
#else
    for (int ox = 0; ox < width; ++ox) {
        std::uint32_t acc[4] = {0, 0, 0, 0};
        for (int x = xs[ox]; x < xs[ox + 1]; ++x)
            for (int k = 0; k < 4; ++k) acc[k] += sums[std::size_t(x) * 4 + k];
        for (int k = 0; k < 4; ++k) out[std::size_t(ox) * 4 + k] = acc[k];
    }
#endif
}

// Each output pixel's average from its span's sums, (sum + pixels / 2) /
// pixels rounded down, for every opaque block of fewer than
// LARGEST_FLOAT_BLOCK pixels; the others are listed in `redo`, and their
// number returned.
//
// The quotient is worked out in single precision: with n = sum + pixels / 2
// (exact in a float) times 1 / rows times 1 / width, it is within 2^-14 of
// the exact one, whose fraction is 0 or between 1 / pixels and 1 - 1 /
// pixels; so adding 2^-13 before truncating gives the exact whole part.
int AverageSpans(const std::uint32_t* spans, const AreaReduction& plan, int rows,
                 float inverse_rows, std::uint8_t* out, int* redo) {
    const int width = plan.width;
    const std::int32_t* lane_widths = plan.lane_widths.data();
    const float* lane_inverse_widths = plan.lane_inverse_widths.data();
    int redo_count = 0;
    // One pixel, as the vectors below do it, or listed for redoing.
    const auto one = [&](int ox) {
        const std::uint32_t* sum = spans + std::size_t(ox) * 4;
        const std::uint32_t pixels = static_cast<std::uint32_t>(rows * lane_widths[ox * 4]);
        if (pixels >= LARGEST_FLOAT_BLOCK || sum[3] != pixels * 255) {
            redo[redo_count++] = ox;
            return;
        }
        const float inverse = inverse_rows * lane_inverse_widths[ox * 4];
        for (int k = 0; k < 4; ++k)
            out[std::size_t(ox) * 4 + k] = static_cast<std::uint8_t>(static_cast<std::int32_t>(
                static_cast<float>(sum[k] + pixels / 2) * inverse + 0x1p-13f));
    };
    int ox = 0;
#if HWY_TARGET != HWY_SCALAR
    // Several pixels at a time, four lanes each.
    const hn::ScalableTag<std::uint32_t> du;
    const hn::ScalableTag<std::int32_t> di;
    const hn::ScalableTag<float> df;
    const hn::Rebind<std::uint8_t, decltype(du)> d8;
    const int lanes = static_cast<int>(hn::Lanes(du));
    const int per_vector = lanes / 4;
    const auto bias = hn::Set(df, 0x1p-13f);
    const auto rows_v = hn::Set(di, rows);
    const auto inverse_rows_v = hn::Set(df, inverse_rows);
    // Lanes 3, 7, ...: alpha.
    const auto alpha = hn::Eq(hn::And(hn::Iota(du, 0), hn::Set(du, 3)), hn::Set(du, 3));
    const auto largest = hn::Set(di, static_cast<std::int32_t>(LARGEST_FLOAT_BLOCK));
    for (; ox + per_vector <= width; ox += per_vector) {
        const std::size_t at = std::size_t(ox) * 4;
        const auto sum = hn::LoadU(du, spans + at);
        const auto pixels = hn::Mul(rows_v, hn::LoadU(di, lane_widths + at));
        const auto opaque = hn::Mul(hn::BitCast(du, pixels), hn::Set(du, 255));
        const bool fits = hn::AllTrue(di, hn::Lt(pixels, largest)) &&
                          hn::AllFalse(du, hn::And(alpha, hn::Ne(sum, opaque)));
        if (!fits) {
            for (int k = 0; k < per_vector; ++k) one(ox + k);
            continue;
        }
        const auto n = hn::BitCast(di, hn::Add(sum, hn::BitCast(du, hn::ShiftRight<1>(pixels))));
        const auto inverse = hn::Mul(inverse_rows_v, hn::LoadU(df, lane_inverse_widths + at));
        const auto q = hn::Add(hn::Mul(hn::ConvertTo(df, n), inverse), bias);
        hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, q)), d8, out + at);
    }
#endif
    for (; ox < width; ++ox) one(ox);
    return redo_count;
}

}  // namespace ostrelu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ostrelu {

HWY_EXPORT(SumRows16);
HWY_EXPORT(SumRows32);
HWY_EXPORT(SumSpans16);
HWY_EXPORT(AverageSpans);

namespace {

// Where each of m spans of n source pixels starts; entry m is n. The spans of
// the second half mirror those of the first, so that a mirrored picture
// reduces to the mirrored reduction (unless n is odd and m even, when the
// middle boundary cannot fall on n / 2).
std::vector<int> span_starts(int n, int m) {
    std::vector<int> starts(static_cast<std::size_t>(m) + 1);
    const auto start = [n, m](int i) {
        return static_cast<int>(static_cast<std::int64_t>(i) * n / m);
    };
    for (int i = 0; i <= m; ++i) starts[i] = 2 * i <= m ? start(i) : n - start(m - i);
    return starts;
}

// The alpha-weighted average of the block [x0, x1) x [y0, y1).
void weighted_average(const std::uint8_t* source, std::size_t stride, int x0, int x1, int y0,
                      int y1, std::uint8_t* d) {
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = source + stride * static_cast<std::size_t>(y) + std::size_t(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
            for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t{p[k]} * p[3];
            sum[3] += p[3];
        }
    }
    const std::uint64_t count =
        static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
    const std::uint64_t alpha = sum[3];
    for (int k = 0; k < 3; ++k)
        d[k] = alpha ? static_cast<std::uint8_t>((sum[k] + alpha / 2) / alpha) : std::uint8_t{0};
    d[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
}

constexpr int CHUNK_COLUMNS = 512;

// The spans' sums of one output row, the sums of its source rows they come
// from, and where those rows are.
struct RowSums {
    std::vector<std::uint32_t> spans;
    std::vector<std::uint16_t> columns16;
    std::vector<std::uint32_t> columns32;
    std::vector<int> redo;
    std::vector<const std::uint8_t*> rows;  // the output row's source rows
    bool wide = false;                      // 32-bit column sums
};

// One output row from the sums of its source rows.
void reduce_row(const AreaReduction& plan, const std::uint8_t* source, int oy, RowSums& sums,
                std::uint8_t* d) {
    const std::size_t stride = static_cast<std::size_t>(plan.source_width) * 4;
    const int count = static_cast<int>(stride);
    const int rows = plan.ys[oy + 1] - plan.ys[oy];
    sums.rows.resize(static_cast<std::size_t>(rows));
    const std::uint8_t** row_list = sums.rows.data();
    for (int r = 0; r < rows; ++r)
        row_list[r] = source + stride * static_cast<std::size_t>(plan.ys[oy] + r);
    if (!sums.wide) {
        // A few hundred columns at a time, whose sums are still in the
        // first-level cache when their spans are added up.
        for (int ox = 0; ox < plan.width;) {
            int stop = ox + 1;
            while (stop < plan.width && plan.xs[stop + 1] - plan.xs[ox] <= CHUNK_COLUMNS) ++stop;
            HWY_DYNAMIC_DISPATCH(SumRows16)
            (row_list, rows, sums.columns16.data(), plan.xs[ox] * 4, plan.xs[stop] * 4);
            HWY_DYNAMIC_DISPATCH(SumSpans16)
            (sums.columns16.data(), plan.xs.data() + ox, stop - ox,
             sums.spans.data() + std::size_t(ox) * 4);
            ox = stop;
        }
    } else {
        HWY_DYNAMIC_DISPATCH(SumRows32)(row_list, rows, sums.columns32.data(), count);
        for (int ox = 0; ox < plan.width; ++ox)
            for (int k = 0; k < 4; ++k) {
                std::uint32_t acc = 0;
                for (int x = plan.xs[ox]; x < plan.xs[ox + 1]; ++x)
                    acc += sums.columns32[std::size_t(x) * 4 + k];
                sums.spans[std::size_t(ox) * 4 + k] = acc;
            }
    }
    const int redo_count = HWY_DYNAMIC_DISPATCH(AverageSpans)(
        sums.spans.data(), plan, rows, 1.0f / static_cast<float>(rows), d, sums.redo.data());
    // Blocks not all opaque, and very large ones, exactly from their pixels.
    for (int i = 0; i < redo_count; ++i) {
        const int ox = sums.redo[std::size_t(i)];
        weighted_average(source, stride, plan.xs[ox], plan.xs[ox + 1], plan.ys[oy], plan.ys[oy + 1],
                         d + std::size_t(ox) * 4);
    }
}

}  // namespace

AreaReduction plan_area_reduction(int source_width, int source_height, int width, int height) {
    if (width < 1 || height < 1 || width > source_width || height > source_height)
        throw std::invalid_argument("reduce: the size asked for is not a reduction");
    AreaReduction plan{source_width,
                       source_height,
                       width,
                       height,
                       span_starts(source_width, width),
                       span_starts(source_height, height),
                       {},
                       {}};
    plan.lane_widths.resize(static_cast<std::size_t>(width) * 4);
    plan.lane_inverse_widths.resize(static_cast<std::size_t>(width) * 4);
    for (int ox = 0; ox < width; ++ox)
        for (int k = 0; k < 4; ++k) {
            const int span = plan.xs[ox + 1] - plan.xs[ox];
            plan.lane_widths[std::size_t(ox) * 4 + k] = span;
            plan.lane_inverse_widths[std::size_t(ox) * 4 + k] = 1.0f / static_cast<float>(span);
        }
    return plan;
}

bool mirrors_onto_itself(const AreaReduction& plan) {
    for (int i = 0; i <= plan.width; ++i)
        if (plan.xs[i] + plan.xs[plan.width - i] != plan.source_width) return false;
    return true;
}

void reduce_area_rows(const AreaReduction& plan, const std::uint8_t* source, int first, int end,
                      std::uint8_t* out) {
    const std::size_t columns = static_cast<std::size_t>(plan.source_width) * 4;
    const std::size_t out_stride = static_cast<std::size_t>(plan.width) * 4;
    // 16-bit sums hold up to 257 rows of 255.
    int tallest = 0;
    for (int oy = first; oy < end; ++oy) tallest = std::max(tallest, plan.ys[oy + 1] - plan.ys[oy]);
    // Kept by each thread: a maker of a picture reduces a few rows at a time.
    thread_local RowSums sums;
    sums.spans.resize(static_cast<std::size_t>(plan.width) * 4);
    sums.redo.resize(static_cast<std::size_t>(plan.width));
    sums.wide = tallest > 257;
    if (sums.wide)
        sums.columns32.resize(columns);
    else
        sums.columns16.resize(columns);
    for (int oy = first; oy < end; ++oy)
        reduce_row(plan, source, oy, sums, out + out_stride * static_cast<std::size_t>(oy));
}

Size fit_size(Size picture, Size box) {
    if (picture.width <= box.width && picture.height <= box.height) return picture;
    const double scale = std::min(static_cast<double>(box.width) / picture.width,
                                  static_cast<double>(box.height) / picture.height);
    const auto side = [scale](int n) {
        return std::max(1, static_cast<int>(std::lround(n * scale)));
    };
    return {std::min(box.width, side(picture.width)), std::min(box.height, side(picture.height))};
}

Picture reduce_area(const Picture& picture, const AreaReduction& plan) {
    if (plan.width == picture.width && plan.height == picture.height) return picture;
    PixelBuffer out(plan.width, plan.height);
    parallel_rows(
        plan.height,
        [&](int first, int end) { reduce_area_rows(plan, picture.data(), first, end, out.data()); },
        8);
    return std::move(out).freeze();
}

}  // namespace ostrelu
#endif  // HWY_ONCE
