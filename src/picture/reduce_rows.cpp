// Compiled once per vector target: Highway includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "picture/reduce_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "picture/parallel.h"
#include "picture/reduce_rows.h"

HWY_BEFORE_NAMESPACE();
namespace ostrelu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sums[i] = the sum of rows[r][i] over `rows` rows, for `count` bytes: each
// block of sums is added up in a register and stored once. In 16-bit sums
// (the caller keeps them from overflowing)...
void SumRows16(const std::uint8_t* const* rows, int count_rows, std::uint16_t* sums, int count) {
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const int n = static_cast<int>(hn::Lanes(d16));
    int i = 0;
    for (; i + n <= count; i += n) {
        auto acc = hn::Zero(d16);
        for (int r = 0; r < count_rows; ++r) acc = hn::Add(acc, hn::PromoteTo(d16, hn::LoadU(d8, rows[r] + i)));
        hn::StoreU(acc, d16, sums + i);
    }
    for (; i < count; ++i) {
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
        for (int r = 0; r < count_rows; ++r) acc = hn::Add(acc, hn::PromoteTo(d32, hn::LoadU(d8, rows[r] + i)));
        hn::StoreU(acc, d32, sums + i);
    }
    for (; i < count; ++i) {
        std::uint32_t acc = 0;
        for (int r = 0; r < count_rows; ++r) acc += rows[r][i];
        sums[i] = acc;
    }
}

}  // namespace ostrelu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ostrelu {

HWY_EXPORT(SumRows16);
HWY_EXPORT(SumRows32);

namespace {

// Where each of m spans of n source pixels starts; entry m is n.
std::vector<int> span_starts(int n, int m) {
    std::vector<int> starts(static_cast<std::size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) starts[i] = static_cast<int>(static_cast<std::int64_t>(i) * n / m);
    return starts;
}

// The alpha-weighted average of the block [x0, x1) x [y0, y1).
void weighted_average(const std::uint8_t* source, std::size_t stride, int x0, int x1, int y0, int y1,
                      std::uint8_t* d) {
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
        d[k] = alpha ? static_cast<std::uint8_t>((sum[k] + alpha / 2) / alpha) : 0;
    d[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
}

// One output row from the column sums of its source rows.
template <class Sum>
void reduce_row(const AreaReduction& plan, const std::uint8_t* source, int oy, std::vector<Sum>& columns,
                std::uint8_t* d) {
    const std::size_t stride = static_cast<std::size_t>(plan.source_width) * 4;
    const int count = static_cast<int>(stride);
    std::vector<const std::uint8_t*> source_rows;
    for (int y = plan.ys[oy]; y < plan.ys[oy + 1]; ++y)
        source_rows.push_back(source + stride * static_cast<std::size_t>(y));
    if constexpr (sizeof(Sum) == 2)
        HWY_DYNAMIC_DISPATCH(SumRows16)(source_rows.data(), static_cast<int>(source_rows.size()), columns.data(), count);
    else
        HWY_DYNAMIC_DISPATCH(SumRows32)(source_rows.data(), static_cast<int>(source_rows.size()), columns.data(), count);
    const int rows = plan.ys[oy + 1] - plan.ys[oy];
    for (int ox = 0; ox < plan.width; ++ox, d += 4) {
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (int x = plan.xs[ox]; x < plan.xs[ox + 1]; ++x)
            for (int k = 0; k < 4; ++k) sum[k] += columns[std::size_t(x) * 4 + k];
        const std::uint64_t count_here = static_cast<std::uint64_t>(rows) *
                                         static_cast<std::uint64_t>(plan.xs[ox + 1] - plan.xs[ox]);
        if (sum[3] == count_here * 255) {
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<std::uint8_t>((sum[k] + count_here / 2) / count_here);
            d[3] = 255;
        } else {
            weighted_average(source, stride, plan.xs[ox], plan.xs[ox + 1], plan.ys[oy],
                             plan.ys[oy + 1], d);
        }
    }
}

}  // namespace

AreaReduction plan_area_reduction(int source_width, int source_height, int width, int height) {
    if (width < 1 || height < 1 || width > source_width || height > source_height)
        throw std::invalid_argument("reduce: the size asked for is not a reduction");
    return {source_width, source_height, width, height, span_starts(source_width, width),
            span_starts(source_height, height)};
}

void reduce_area_rows(const AreaReduction& plan, const std::uint8_t* source, int first, int end,
                      std::uint8_t* out) {
    const std::size_t columns = static_cast<std::size_t>(plan.source_width) * 4;
    const std::size_t out_stride = static_cast<std::size_t>(plan.width) * 4;
    // 16-bit sums hold up to 257 rows of 255.
    int tallest = 0;
    for (int oy = first; oy < end; ++oy) tallest = std::max(tallest, plan.ys[oy + 1] - plan.ys[oy]);
    if (tallest <= 257) {
        std::vector<std::uint16_t> sums(columns);
        for (int oy = first; oy < end; ++oy)
            reduce_row(plan, source, oy, sums, out + out_stride * static_cast<std::size_t>(oy));
    } else {
        std::vector<std::uint32_t> sums(columns);
        for (int oy = first; oy < end; ++oy)
            reduce_row(plan, source, oy, sums, out + out_stride * static_cast<std::size_t>(oy));
    }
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
