#include "picture/text_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "picture/file_io.h"
#include "support/fixtures.h"

#ifdef _WIN32
#ifndef NOMINMAX
#ifndef NOMINMAX
#define NOMINMAX
#endif
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace ostrelu {
namespace {

namespace fs = std::filesystem;

const fs::path LIBERATION = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const fs::path IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

TEST(TextFont, FamilyIsReadFromTheFile) {
    if (!fs::exists(LIBERATION) || !fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "fonts-liberation or fonts-ipafont-gothic missing";
    EXPECT_EQ(font_family_of(LIBERATION.string()), "Liberation Sans");
    EXPECT_EQ(font_family_of(IPA_GOTHIC.string()), "IPAGothic");
    testing::TempDir dir;
    std::ofstream(dir.path / "fake.ttf") << "not a font at all";
    EXPECT_EQ(font_family_of(dir.file("fake.ttf")), std::nullopt);
    EXPECT_EQ(font_family_of(dir.file("missing.ttf")), std::nullopt);
}

TEST(TextFont, ArialIsFoundByNameWhateverItsCaseInFolderOrder) {
    if (!fs::exists(LIBERATION) || !fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "fonts-liberation or fonts-ipafont-gothic missing";
    testing::TempDir first, second;
    fs::create_directories(first.path / "deep" / "er");
    fs::copy_file(LIBERATION, first.path / "deep" / "er" / "ARIAL.TTF");
    fs::copy_file(IPA_GOTHIC, second.path / "arial.ttf");
    fs::copy_file(IPA_GOTHIC, second.path / "arialbd.ttf");

    const auto found = font_file_in({first.path, second.path});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->family, "Liberation Sans");
    EXPECT_EQ(fs::path(found->file).filename(), "ARIAL.TTF");
    EXPECT_EQ(font_file_in({second.path, first.path})->family, "IPAGothic");

    // A file of that name that is no font is passed over.
    testing::TempDir broken;
    std::ofstream(broken.path / "Arial.ttf") << "junk";
    EXPECT_EQ(font_file_in({broken.path, first.path})->family, "Liberation Sans");
    EXPECT_EQ(font_file_in({broken.path, broken.path / "none"}), std::nullopt);
}

#ifdef _WIN32

fs::path windows_folder() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"WINDIR", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? fs::path(buffer) : fs::path(L"C:\\Windows");
}

TEST(TextFont, OnWindowsArialComesFromTheFontFolderOfWindir) {
    const fs::path fonts = windows_folder() / L"Fonts";
    ASSERT_FALSE(system_font_folders().empty());
    EXPECT_TRUE(fs::equivalent(system_font_folders().front(), fonts));
    const TextFont font = find_text_font();
    EXPECT_TRUE(fs::equivalent(path_from_utf8(font.file), fonts / L"arial.ttf")) << font.file;
    EXPECT_TRUE(font.family == "Arial" || font.family == "Liberation Sans") << font.family;

    // Another %WINDIR% (a Japanese name, too) is followed, not a fixed C:\Windows.
    testing::TempDir elsewhere;
    const fs::path windows = elsewhere.path / L"\u30a6\u30a3\u30f3\u30c9\u30a6\u30ba";
    fs::create_directories(windows / L"Fonts");
    fs::copy_file(fonts / L"arial.ttf", windows / L"Fonts" / L"ARIAL.TTF");
    {
        testing::ScopedVariable windir("WINDIR", windows);
        EXPECT_TRUE(fs::equivalent(path_from_utf8(find_text_font().file),
                                   windows / L"Fonts" / L"ARIAL.TTF"));
    }
    EXPECT_TRUE(fs::equivalent(path_from_utf8(find_text_font().file), fonts / L"arial.ttf"));
}

TEST(TextFont, OnWindowsWithoutArialThereIsNoTextFont) {
    // Windows always has Arial; where it is gone, no other face stands in.
    testing::TempDir empty;
    fs::create_directories(empty.path / L"Fonts");
    {
        testing::ScopedVariable windir("WINDIR", empty.path);
        testing::ScopedVariable local("LOCALAPPDATA", empty.path);
        EXPECT_THROW(find_text_font(), FontError);
    }
    EXPECT_NO_THROW(find_text_font());
}

#endif

const fs::path COLOUR_EMOJI = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

TEST(RenderText, GlyphsAreTheColourWithTheirCoverageAsAlpha) {
    const TextFont font = find_text_font();
    const Rgba colour{200, 30, 40, 255};
    const std::string words = "Ab 日本 (x)";
    const TextInk ink = render_text(words, font, 31, colour);
    const TextMask mask = render_text_mask(words, font, 31);
    ASSERT_EQ(ink.picture.width, mask.width);
    ASSERT_EQ(ink.picture.height, mask.height);
    EXPECT_EQ(ink.left, mask.left);
    EXPECT_EQ(ink.top, mask.top);
    int edges = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const std::uint8_t coverage = mask.coverage[std::size_t(y) * mask.width + x];
            const Rgba p = ink.picture.pixel(x, y);
            ASSERT_EQ(p.a, coverage) << x << "," << y;
            if (coverage != 0) {
                ASSERT_EQ(p, (Rgba{200, 30, 40, coverage})) << x << "," << y;
            }
            edges += coverage != 0 && coverage != 255;
        }
    EXPECT_GT(edges, 50);  // anti-aliased

    // A colour that is itself see-through lowers the alpha with it.
    const TextInk faint = render_text("A", font, 31, {0, 0, 255, 128});
    for (int y = 0; y < faint.picture.height; ++y)
        for (int x = 0; x < faint.picture.width; ++x) ASSERT_LE(faint.picture.pixel(x, y).a, 128);

    EXPECT_EQ(render_text(" \t", font, 31, colour).picture.pixels, nullptr);
}

// Emoji typed into a text come out in their own colours, not as a box nor as a
// silhouette in the text's colour; the letters beside them keep the text's.
TEST(RenderText, ColourEmojiKeepTheirColours) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows draws emoji with its own Segoe UI Emoji, which cannot be given to "
                    "the test's font folder; Noto Color Emoji's bitmap glyphs placed there come "
                    "out without their colours";
#endif
    if (!fs::exists(COLOUR_EMOJI)) GTEST_SKIP() << "fonts-noto-color-emoji missing";
    const Rgba colour{0, 0, 255, 255};
    const TextInk ink = render_text("a🎉", find_text_font(), 45, colour);
    ASSERT_NE(ink.picture.pixels, nullptr);
    const int split = ink.picture.width / 3;  // "a" lies left of here, the emoji right
    int own = 0, letter_other = 0;
    std::set<std::uint32_t> colours;
    for (int y = 0; y < ink.picture.height; ++y)
        for (int x = 0; x < ink.picture.width; ++x) {
            const Rgba p = ink.picture.pixel(x, y);
            if (p.a < 255) continue;
            if (x < split) {
                letter_other += !(p.r == 0 && p.g == 0 && p.b == 255);
            } else if (!(p.r == 0 && p.g == 0 && p.b == 255)) {
                ++own;
                colours.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
            }
        }
    EXPECT_EQ(letter_other, 0);
    EXPECT_GT(own, 200);
    EXPECT_GT(colours.size(), 20u);  // many colours, not one
}

}  // namespace
}  // namespace ostrelu
