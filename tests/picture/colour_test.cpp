#include "picture/colour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostrelu {
namespace {

struct ColourCase {
    std::string text;
    std::optional<Rgba> colour;
};

class ColourText : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourText, NamesTheExpectedColour) {
    EXPECT_EQ(parse_colour(GetParam().text), GetParam().colour) << GetParam().text;
}

constexpr Rgba RED{255, 0, 0, 255};

INSTANTIATE_TEST_SUITE_P(
    Table, ColourText,
    ::testing::Values(
        // X11 names: gray is the X11 one, not the web's 128.
        ColourCase{"gray", Rgba{190, 190, 190, 255}}, ColourCase{"grey", Rgba{190, 190, 190, 255}},
        ColourCase{"red", RED}, ColourCase{"white", Rgba{255, 255, 255, 255}},
        ColourCase{"green", Rgba{0, 255, 0, 255}}, ColourCase{"gray50", Rgba{127, 127, 127, 255}},
        // Case and spaces do not matter, surrounding blanks are trimmed.
        ColourCase{"Light Blue", Rgba{173, 216, 230, 255}},
        ColourCase{"LIGHTBLUE", Rgba{173, 216, 230, 255}}, ColourCase{"  Red \t", RED},
        // Hexadecimal notations.
        ColourCase{"#f00", RED}, ColourCase{"#00ff00", Rgba{0, 255, 0, 255}},
        ColourCase{"#12AbEf", Rgba{0x12, 0xab, 0xef, 255}},
        ColourCase{"#abc", Rgba{0xaa, 0xbb, 0xcc, 255}},
        ColourCase{"#fffabc000", Rgba{0xff, 0xab, 0x00, 255}},
        ColourCase{"#ffff12340000", Rgba{0xff, 0x12, 0x00, 255}},
        // Japanese words and full-width typing.
        ColourCase{"赤", RED}, ColourCase{"赤色", RED}, ColourCase{"あか", RED},
        ColourCase{"灰色", Rgba{190, 190, 190, 255}}, ColourCase{"黄色", Rgba{255, 255, 0, 255}},
        ColourCase{"水色", Rgba{173, 216, 230, 255}}, ColourCase{"　赤　", RED},
        ColourCase{"ｒｅｄ", RED}, ColourCase{"＃ｆ００", RED}, ColourCase{"ﾚｯﾄﾞ", RED},
        // Anything else names nothing.
        ColourCase{"", std::nullopt}, ColourCase{"   ", std::nullopt},
        ColourCase{"garbage", std::nullopt}, ColourCase{"redd", std::nullopt},
        ColourCase{"#ff00", std::nullopt}, ColourCase{"#ggg", std::nullopt},
        ColourCase{"#", std::nullopt}, ColourCase{"# f00", std::nullopt},
        ColourCase{"赤い", std::nullopt}, ColourCase{"rgb(255,0,0)", std::nullopt},
        // Bytes that are not UTF-8, and a zero byte, spoil a name.
        ColourCase{"red\xff", std::nullopt}, ColourCase{std::string("red\0", 4), std::nullopt}));

}  // namespace
}  // namespace ostrelu
