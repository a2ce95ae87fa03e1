#include "picture/resample.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vips/vips8>

#include "picture/reduce_rows.h"
#include "picture/vips_bridge.h"
#include "support/fixtures.h"

namespace ostrelu {
namespace {

using testing::gradient_picture;

// Opaque waves without edges to ring on; the red one is fine enough that a
// reduction which does not widen its kernel aliases it.
Picture smooth_picture(int w, int h) {
    PixelBuffer buf(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = buf.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.6));
            p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y * 0.07));
            p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) * 0.05));
            p[3] = 255;
        }
    return std::move(buf).freeze();
}

// Largest channel difference, leaving out `margin` pixels along each edge.
int largest_difference(const Picture& a, const Picture& b, int margin = 0) {
    int worst = 0;
    for (int y = margin; y < a.height - margin; ++y)
        for (int x = margin * 4; x < (a.width - margin) * 4; ++x)
            worst = std::max(worst, std::abs(a.row(y)[x] - b.row(y)[x]));
    return worst;
}

TEST(Resize, GivesExactlyTheAskedSize) {
    for (auto [w, h] : {std::pair{10, 6}, {1, 1}, {45, 1}, {300, 200}}) {
        const Picture p = resize_lanczos3(gradient_picture(30, 20), w, h);
        EXPECT_EQ(p.width, w);
        EXPECT_EQ(p.height, h);
    }
}

TEST(Resize, KeepsAFlatColourFlatEnlargingAndReducing) {
    const Picture flat = solid_picture(13, 9, {200, 100, 50, 180});
    for (auto [w, h] : {std::pair{40, 27}, {5, 3}, {13, 30}}) {
        const Picture p = resize_lanczos3(flat, w, h);
        EXPECT_EQ(p, solid_picture(w, h, {200, 100, 50, 180})) << w << " x " << h;
    }
}

TEST(Resize, ReducingMatchesLibvipsLanczos) {
    // libvips pads edges differently and, for fractional factors, snaps kernel
    // positions to a grid: a little slack there, none for a wrong kernel.
    const Picture source = smooth_picture(240, 180);
    for (auto [factor, slack] : {std::pair{2.0, 1}, {3.0, 1}, {7.5, 3}}) {
        const int w = static_cast<int>(240 / factor), h = static_cast<int>(180 / factor);
        const vips::VImage reference = to_vips(source).reduce(
            240.0 / w, 180.0 / h, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
        EXPECT_LE(largest_difference(resize_lanczos3(source, w, h), from_vips(reference), 3), slack)
            << factor;
    }
}

TEST(Resize, TransparentColoursDoNotBleed) {
    // Opaque red beside fully transparent green: no green may appear, the red stays red.
    PixelBuffer buf(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = buf.row(y) + x * 4;
            const bool red = x < 4;
            p[0] = red ? 255 : 0, p[1] = red ? 0 : 255, p[2] = 0, p[3] = red ? 255 : 0;
        }
    const Picture source = std::move(buf).freeze();
    for (auto [w, h] : {std::pair{19, 19}, {3, 3}}) {
        const Picture p = resize_lanczos3(source, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba c = p.pixel(x, y);
                if (c.a == 0) continue;
                EXPECT_EQ(c.g, 0) << x << "," << y << " at " << w;
                EXPECT_EQ(c.r, 255) << x << "," << y << " at " << w;
            }
    }
}

Picture mirrored(const Picture& p) {
    PixelBuffer buf(p.width, p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            std::copy_n(p.row(y) + (p.width - 1 - x) * 4, 4, buf.row(y) + x * 4);
    return std::move(buf).freeze();
}

TEST(Resize, EnlargingIsCentredLikeReducing) {
    // A shifted kernel would break the mirror symmetry.
    const Picture source = smooth_picture(11, 7);
    EXPECT_LE(largest_difference(resize_lanczos3(mirrored(source), 29, 7),
                                 mirrored(resize_lanczos3(source, 29, 7))),
              1);
}

Picture reduced_to(const Picture& picture, int width, int height) {
    return reduce_area(picture, plan_area_reduction(picture.width, picture.height, width, height));
}

TEST(Reduce, AveragesTheCoveredPixelsAndRefusesToEnlarge) {
    // 3 x 1 into 1 x 1: the mean of 10, 20 and 60, rounded; half-transparent
    // red next to opaque blue weighs the blue double.
    EXPECT_EQ(
        reduced_to(testing::picture_from(3, 1, {10, 0, 0, 255, 20, 0, 0, 255, 60, 0, 0, 255}), 1, 1)
            .pixel(0, 0),
        (Rgba{30, 0, 0, 255}));
    EXPECT_EQ(
        reduced_to(testing::picture_from(2, 1, {255, 0, 0, 128, 0, 0, 255, 255}), 1, 1).pixel(0, 0),
        (Rgba{85, 0, 170, 192}));
    const Picture same = gradient_picture(4, 3);
    EXPECT_EQ(reduced_to(same, 4, 3).pixels, same.pixels);
    EXPECT_THROW(reduced_to(same, 5, 3), std::invalid_argument);
    EXPECT_THROW(reduced_to(same, 0, 3), std::invalid_argument);
}

// The reduction by its definition: each block's mean, rounded half up; where
// the block is not all opaque, its colour weighted by alpha.
// Where span i of m spans over n pixels starts: i n / m rounded down in the
// first half, mirrored in the second.
int span_start(int i, int n, int m) {
    const auto down = [n, m](int j) { return static_cast<int>(std::int64_t{j} * n / m); };
    return 2 * i <= m ? down(i) : n - down(m - i);
}

Picture reduced_by_definition(const Picture& in, int width, int height) {
    PixelBuffer out(width, height);
    for (int oy = 0; oy < height; ++oy)
        for (int ox = 0; ox < width; ++ox) {
            const int x0 = span_start(ox, in.width, width);
            const int x1 = span_start(ox + 1, in.width, width);
            const int y0 = span_start(oy, in.height, height);
            const int y1 = span_start(oy + 1, in.height, height);
            std::uint64_t weighted[3] = {}, alpha = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const Rgba p = in.pixel(x, y);
                    weighted[0] += std::uint64_t{p.r} * p.a;
                    weighted[1] += std::uint64_t{p.g} * p.a;
                    weighted[2] += std::uint64_t{p.b} * p.a;
                    alpha += p.a;
                }
            const std::uint64_t n = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            std::uint8_t* d = out.row(oy) + std::size_t(ox) * 4;
            for (int k = 0; k < 3; ++k)
                d[k] = alpha ? static_cast<std::uint8_t>((weighted[k] + alpha / 2) / alpha)
                             : std::uint8_t{0};
            d[3] = static_cast<std::uint8_t>((alpha + n / 2) / n);
        }
    return std::move(out).freeze();
}

// Noise, opaque but for every `clear_every`-th pixel (none when 0), whose alpha is random.
Picture noise_picture(int width, int height, int clear_every, unsigned seed) {
    std::mt19937 random(seed);
    PixelBuffer buf(width, height);
    for (std::size_t i = 0; i < buf.byte_size(); i += 4) {
        for (int k = 0; k < 3; ++k) buf.data()[i + k] = static_cast<std::uint8_t>(random());
        const bool clear = clear_every && (i / 4) % static_cast<std::size_t>(clear_every) == 0;
        buf.data()[i + 3] = clear ? static_cast<std::uint8_t>(random()) : 255;
    }
    return std::move(buf).freeze();
}

// Uneven blocks both ways, blocks of one pixel, blocks too tall for 16-bit
// column sums, and pictures partly transparent, on every vector width the
// processor has.
TEST(Reduce, EqualsItsDefinitionOnEveryVectorTarget) {
    struct Case {
        int width, height, to_width, to_height, clear_every;
    };
    const Case cases[] = {{1001, 650, 800, 519, 0}, {97, 61, 10, 9, 0},  {5, 700, 2, 2, 0},
                          {3, 3, 3, 1, 0},          {601, 5, 1, 5, 0},   {97, 61, 10, 9, 7},
                          {64, 48, 7, 5, 1},        {255, 255, 1, 1, 0}, {1200, 700, 800, 467, 0},
                          {1002, 31, 7, 3, 3},      {4000, 20, 8, 2, 0}};
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (const Case& c : cases) {
            const Picture in =
                noise_picture(c.width, c.height, c.clear_every, c.width * 7u + c.height);
            EXPECT_EQ(
                reduce_area(in, plan_area_reduction(c.width, c.height, c.to_width, c.to_height)),
                reduced_by_definition(in, c.to_width, c.to_height))
                << hwy::TargetName(target) << ": " << c.width << "x" << c.height << " to "
                << c.to_width << "x" << c.to_height << ", clear every " << c.clear_every;
        }
        // Red averages 23 / 45, just over a half: it rounds up to 1, which a
        // quotient computed a hair too small would not.
        PixelBuffer near_half(15, 3);
        for (int i = 0; i < 45; ++i) {
            const std::uint8_t pixel[4] = {i < 23 ? std::uint8_t{1} : std::uint8_t{0}, 0, 0, 255};
            std::copy_n(pixel, 4, near_half.data() + std::size_t(i) * 4);
        }
        EXPECT_EQ(reduce_area(std::move(near_half).freeze(), plan_area_reduction(15, 3, 1, 1))
                      .pixel(0, 0),
                  (Rgba{1, 0, 0, 255}))
            << hwy::TargetName(target);
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(Turn, QuarterTurnsAreExactAndOthersEnlargeTheFrame) {
    const Picture p = gradient_picture(7, 4, true);
    const Picture left = turn_nearest(p, 90);
    const Picture half = turn_nearest(p, 180);
    const Picture right = turn_nearest(p, -90);
    ASSERT_EQ(left.width, 4);
    ASSERT_EQ(left.height, 7);
    ASSERT_EQ(half.width, 7);
    ASSERT_EQ(right.width, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(left.pixel(y, 6 - x), p.pixel(x, y));
            EXPECT_EQ(half.pixel(6 - x, 3 - y), p.pixel(x, y));
            EXPECT_EQ(right.pixel(3 - y, x), p.pixel(x, y));
        }
    EXPECT_EQ(turn_nearest(p, 270), right);
    EXPECT_EQ(turn_nearest(p, 360), p);

    const Picture square = solid_picture(10, 10, {1, 2, 3, 255});
    const Picture turned = turn_nearest(square, 45);
    EXPECT_EQ(turned.width, 15);  // ceil(10 √2)
    EXPECT_EQ(turned.height, 15);
    EXPECT_EQ(turned.pixel(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(turned.pixel(7, 7), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(turned.pixel(7, 0), (Rgba{1, 2, 3, 255}));  // the top corner of the diamond
}

}  // namespace
}  // namespace ostrelu
