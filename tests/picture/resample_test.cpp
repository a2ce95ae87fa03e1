#include "picture/resample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vips/vips8>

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

TEST(Reduce, AveragesTheCoveredPixelsAndRefusesToEnlarge) {
    // 3 x 1 into 1 x 1: the mean of 10, 20 and 60, rounded; half-transparent
    // red next to opaque blue weighs the blue double.
    EXPECT_EQ(reduce_area_average(
                  testing::picture_from(3, 1, {10, 0, 0, 255, 20, 0, 0, 255, 60, 0, 0, 255}), 1, 1)
                  .pixel(0, 0),
              (Rgba{30, 0, 0, 255}));
    EXPECT_EQ(
        reduce_area_average(testing::picture_from(2, 1, {255, 0, 0, 128, 0, 0, 255, 255}), 1, 1)
            .pixel(0, 0),
        (Rgba{85, 0, 170, 192}));
    const Picture same = gradient_picture(4, 3);
    EXPECT_EQ(reduce_area_average(same, 4, 3).pixels, same.pixels);
    EXPECT_THROW(reduce_area_average(same, 5, 3), std::invalid_argument);
    EXPECT_THROW(reduce_area_average(same, 0, 3), std::invalid_argument);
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
