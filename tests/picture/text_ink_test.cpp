#include "picture/text_ink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostrelu {
namespace {

// A coverage-only ink of `width` × `height` at (left, top), rows top to bottom.
Ink coverage_ink(std::int64_t left, std::int64_t top, int width, int height,
                 std::vector<std::uint8_t> coverage) {
    Ink ink;
    ink.left = left;
    ink.top = top;
    ink.width = width;
    ink.height = height;
    ink.coverage = std::move(coverage);
    return ink;
}

TEST(TextInk, ColourGlyphsAreThePixelsAlikeInBlackAndWhite) {
    const std::vector<std::uint8_t> dark{
        0,  0,  0,  200,  // a letter's edge
        10, 20, 30, 255,  // an emoji
        10, 20, 30, 255,  // an emoji's colour, but its alpha differs in white
        0,  0,  0,  0,    // nothing
    };
    const std::vector<std::uint8_t> light{
        255, 255, 255, 200,  //
        10,  20,  30,  255,  //
        10,  20,  30,  254,  //
        0,   0,   0,   0,    //
    };
    const Ink split = split_colours(dark, light, 4, 1);
    EXPECT_EQ(split.coverage, (std::vector<std::uint8_t>{200, 0, 255, 0}));
    EXPECT_EQ(split.own,
              (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Nothing to compare with: all of it is the text's colour.
    const Ink uncompared = split_colours(dark, {}, 4, 1);
    EXPECT_EQ(uncompared.coverage, (std::vector<std::uint8_t>{200, 255, 255, 0}));
    EXPECT_TRUE(uncompared.own.empty());
}

TEST(TextInk, CroppedAndTrimmedKeepTheLinesCoordinates) {
    const Ink ink = coverage_ink(10, -5, 4, 3, {0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 7});
    const Ink part = cropped(ink, {12, -10, 100, 9});
    EXPECT_EQ(part.box(), (TextBox{12, -5, 2, 3}));
    EXPECT_EQ(part.coverage, (std::vector<std::uint8_t>{0, 0, 9, 0, 0, 7}));
    EXPECT_TRUE(cropped(ink, {0, 0, 10, 10}).empty());

    const Ink ink_only = trimmed(ink);
    EXPECT_EQ(ink_only.box(), (TextBox{12, -4, 2, 2}));
    EXPECT_EQ(ink_only.coverage, (std::vector<std::uint8_t>{9, 0, 0, 7}));
    EXPECT_EQ(ink_top(ink), -4);
    EXPECT_TRUE(trimmed(coverage_ink(0, 0, 2, 1, {0, 0})).empty());
    EXPECT_EQ(ink_top(coverage_ink(0, 0, 2, 1, {0, 0})), std::nullopt);
}

// Pixel X at twice the size samples the drawing at (X + 0.5) / 2 − 0.5: a
// pixel at 5 reaches pixels 9 to 12, weighted 1/4, 3/4, 3/4, 1/4 each way.
TEST(TextInk, EnlargedPixelCentresScaleAboutTheLinesCorner) {
    const Ink grown = trimmed(enlarged(coverage_ink(5, 0, 1, 1, {255}), 2, {-100, -100, 200, 200}));
    EXPECT_EQ(grown.box(), (TextBox{9, -1, 4, 4}));
    const std::vector<std::uint8_t> corner_edge_middle{16, 48,  48,  16, 48, 143, 143, 48,
                                                       48, 143, 143, 48, 16, 48,  48,  16};
    EXPECT_EQ(grown.coverage, corner_edge_middle);
    // Only the part asked for is made.
    const Ink part = enlarged(coverage_ink(5, 0, 1, 1, {255}), 2, {11, 0, 1, 1});
    EXPECT_EQ(part.box(), (TextBox{11, 0, 1, 1}));
    EXPECT_EQ(part.coverage, (std::vector<std::uint8_t>{143}));
}

TEST(TextInk, EnlargedColoursAreMixedByTheirAlpha) {
    // Two columns of an emoji's colour beside a see-through one, two rows high.
    Ink emoji = coverage_ink(0, 0, 3, 2, std::vector<std::uint8_t>(6, 0));
    emoji.own = {200, 100, 50, 255, 200, 100, 50, 255, 0, 0, 0, 0,
                 200, 100, 50, 255, 200, 100, 50, 255, 0, 0, 0, 0};
    const Ink grown = enlarged(emoji, 2, {0, 1, 6, 1});  // a row between the two
    ASSERT_EQ(grown.box(), (TextBox{0, 1, 6, 1}));
    const std::vector<int> alphas{191, 255, 255, 191, 64, 0};
    for (std::size_t x = 0; x < alphas.size(); ++x) {
        const std::uint8_t* p = &grown.own[x * 4];
        EXPECT_EQ(p[3], alphas[x]) << x;
        // The see-through pixel's black does not darken the edge.
        if (p[3] != 0) {
            EXPECT_EQ((Rgba{p[0], p[1], p[2], 255}), (Rgba{200, 100, 50, 255})) << x;
        }
    }
}

TEST(TextInk, ColouredLaysTheColourInByCoverageAndOwnColoursOver) {
    Ink ink = coverage_ink(-3, 7, 4, 1, {128, 0, 255, 0});
    ink.own = {0, 0, 0, 0, 10, 20, 30, 255, 10, 20, 30, 128, 0, 0, 0, 0};
    const TextInk out = coloured(ink, {200, 0, 100, 255});
    EXPECT_EQ(out.left, -3);
    EXPECT_EQ(out.top, 7);
    EXPECT_EQ(out.picture.pixel(0, 0), (Rgba{200, 0, 100, 128}));
    EXPECT_EQ(out.picture.pixel(1, 0), (Rgba{10, 20, 30, 255}));
    // Half an emoji's edge over a letter: half of each, opaque.
    EXPECT_EQ(out.picture.pixel(2, 0), (Rgba{105, 10, 65, 255}));
    EXPECT_EQ(out.picture.pixel(3, 0).a, 0);
    // A see-through colour lowers the coverage with it.
    EXPECT_EQ(coloured(ink, {200, 0, 100, 128}).picture.pixel(0, 0).a, 64);
    EXPECT_EQ(coloured(Ink{}, {200, 0, 100, 255}).picture.pixels, nullptr);
}

}  // namespace
}  // namespace ostrelu
