#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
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
        for (int b = 0; b < 256; ++b)
            rows[std::size_t(d) * 256 + b] = blend(first_level + d, factor, b);
    return rows;
}

// How one slider position is applied: by its table, or, where they give
// exactly the table's bytes, by a fixed-point multiplier and offset, which
// the processor works out faster than it looks bytes up.
struct SliderPlan {
    std::vector<std::uint8_t> table;
    int first_level = 0;  // the reference level of the table's first row
    bool per_luma = false;
    bool fixed = false;
    std::int32_t multiplier = 0;
    std::int32_t offset = 0;
};

// Looks for a multiplier M and offset C for which, with x = B - D, D +
// ((M x + C) >> BLEND_SHIFT) clamped gives every byte of the plan's table.
// Each entry bounds M x + C from below and above; for a given M, the bounds
// of all entries leave C an interval, empty or not. M is tried near
// factor x 2^BLEND_SHIFT, where the bounds are met unless the rounding of
// the double-precision formula falls differently for entries of equal x.
void find_fixed_point(SliderPlan& plan, double factor) {
    constexpr std::int64_t ONE = std::int64_t{1} << kernels::BLEND_SHIFT;
    constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max();
    // Keeps M x + C well inside 32 bits for |x| <= 255.
    if (!(std::abs(factor) <= 4)) return;
    // Bounds of M x + C per x = B - D, from -255 to 255.
    std::array<std::int64_t, 511> lower, upper;
    lower.fill(-NONE);
    upper.fill(NONE);
    const int levels = plan.per_luma ? 256 : 1;
    for (int row = 0; row < levels; ++row) {
        const int d = plan.first_level + row;
        for (int b = 0; b < 256; ++b) {
            const int t = plan.table[std::size_t(row) * 256 + b];
            std::int64_t& low = lower[std::size_t(b - d + 255)];
            std::int64_t& high = upper[std::size_t(b - d + 255)];
            if (t > 0) low = std::max(low, (t - d) * ONE);
            if (t < 255) high = std::min(high, (t - d + 1) * ONE - 1);
        }
    }
    const std::int64_t nearest = std::llround(factor * static_cast<double>(ONE));
    for (int step = 0; step <= 8; ++step) {
        const std::int64_t m = nearest + (step % 2 ? (step + 1) / 2 : -(step / 2));
        std::int64_t least = -NONE, most = NONE;
        for (int x = -255; x <= 255; ++x) {
            if (lower[std::size_t(x + 255)] != -NONE)
                least = std::max(least, lower[std::size_t(x + 255)] - m * x);
            if (upper[std::size_t(x + 255)] != NONE)
                most = std::min(most, upper[std::size_t(x + 255)] - m * x);
        }
        if (least > most) continue;
        const std::int64_t c = least != -NONE ? least : most != NONE ? most : 0;
        if (std::abs(c) > 256 * ONE) continue;
        plan.fixed = true;
        plan.multiplier = static_cast<std::int32_t>(m);
        plan.offset = static_cast<std::int32_t>(c);
        return;
    }
}

// The contrast slider needs the mean luma of the same base picture at every
// step of a drag: it is kept for the picture it was last worked out for.
// Pictures never change once made, and the weak reference tells a picture
// still alive from a new one that happens to reuse its memory.
std::uint8_t mean_luma_of_base(const Picture& base, Bands bands) {
    struct Last {
        std::mutex lock;
        std::weak_ptr<const std::uint8_t[]> pixels;
        const std::uint8_t* data = nullptr;
        int width = 0, height = 0;
        std::uint8_t mean = 0;
    };
    // Never destroyed: pictures may still be adjusted while the program exits.
    static Last& last = *new Last;
    const auto same = [&] {
        return last.data == base.data() && last.width == base.width && last.height == base.height &&
               !last.pixels.owner_before(base.pixels) && !base.pixels.owner_before(last.pixels) &&
               !last.pixels.expired();
    };
    {
        const std::lock_guard<std::mutex> hold(last.lock);
        if (base.pixels && same()) return last.mean;
    }
    const std::uint8_t mean = mean_luma(base, bands);
    const std::lock_guard<std::mutex> hold(last.lock);
    last.pixels = base.pixels;
    last.data = base.data();
    last.width = base.width;
    last.height = base.height;
    last.mean = mean;
    return mean;
}

SliderPlan plan_for(const Picture& base, Reference reference, double factor, Bands bands) {
    SliderPlan plan;
    plan.per_luma = reference == Reference::grayscale;
    plan.first_level = reference == Reference::mean_gray ? mean_luma_of_base(base, bands) : 0;
    plan.table = blend_table(factor, plan.first_level, plan.per_luma ? 256 : 1);
    find_fixed_point(plan, factor);
    return plan;
}

}  // namespace

void grayscale_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    for (int y = first; y < end; ++y) kernels::grayscale_row(in.row(y), out.row(y), in.width);
}

Rgba sepia_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t out[3];
    for (int o = 0; o < 3; ++o) {
        const double t = SEPIA[o][0] * r + SEPIA[o][1] * g + SEPIA[o][2] * b;
        out[o] = static_cast<std::uint8_t>(std::min(std::trunc(t), 255.0));
    }
    return {out[0], out[1], out[2], 255};
}

void sepia_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    for (int y = first; y < end; ++y) kernels::sepia_row(in.row(y), out.row(y), in.width);
}

std::uint8_t mean_luma(const Picture& in, Bands bands) {
    std::atomic<std::uint64_t> total{0};
    for_row_bands(in.height, bands, [&](int first, int end) {
        std::uint64_t sum = 0;
        for (int y = first; y < end; ++y) sum += kernels::luma_sum_row(in.row(y), in.width);
        total += sum;
    });
    const std::uint64_t count = static_cast<std::uint64_t>(in.width) * in.height;
    return static_cast<std::uint8_t>((2 * total.load() + count) / (2 * count));
}

std::function<void(PixelBuffer& out, int first, int end)> tone_rows(const Picture& base,
                                                                    Reference reference,
                                                                    double factor, Bands bands) {
    return [&base, plan = plan_for(base, reference, factor, bands)](PixelBuffer& out, int first,
                                                                    int end) {
        for (int y = first; y < end; ++y) {
            if (plan.fixed)
                kernels::blend_row_fixed(base.row(y), out.row(y), base.width,
                                         plan.per_luma ? -1 : plan.first_level, plan.multiplier,
                                         plan.offset);
            else
                kernels::blend_row_by_table(base.row(y), out.row(y), base.width, plan.table.data(),
                                            plan.per_luma);
        }
    };
}

Picture enhanced(const Picture& base, Reference reference, double factor, Bands bands) {
    return make_rows(base.width, base.height, bands, tone_rows(base, reference, factor, bands));
}

}  // namespace ostrelu
