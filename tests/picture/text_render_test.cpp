#include "picture/text_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "picture/text_vips.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;

// The colour font that the system draws emoji with: Noto Color Emoji on
// Debian, Segoe UI Emoji (a colour-layer font) in the Windows font folder.
fs::path colour_emoji_font() {
#ifdef _WIN32
    return system_font_folders().front() / L"seguiemj.ttf";
#else
    return "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
#endif
}

// The coverage of `text` as libvips' text operation draws it whole, at
// whatever cost: what render_text gives for a text drawn whole, and the
// reference that a text too large for that is held to.
Ink libvips_whole(const std::string& text, const TextFont& font, int size) {
    return drawn_whole(text, font, size, /*colours=*/false);
}

// The whole text in colour.
TextInk render_whole(const std::string& text, const TextFont& font, int size, Rgba colour) {
    return render_text(text, font, size, colour, text_ink_box(text, font, size));
}

TEST(RenderText, GlyphsAreTheColourWithTheirCoverageAsAlpha) {
    const TextFont font = find_text_font();
    const Rgba colour{200, 30, 40, 255};
    const std::string words = "Ab 日本 (x)";
    const TextInk ink = render_whole(words, font, 31, colour);
    const Ink mask = libvips_whole(words, font, 31);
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
    const TextInk faint = render_whole("A", font, 31, {0, 0, 255, 128});
    for (int y = 0; y < faint.picture.height; ++y)
        for (int x = 0; x < faint.picture.width; ++x) ASSERT_LE(faint.picture.pixel(x, y).a, 128);

    for (const char* blank : {" \t", "\u3000", "\u200b"}) {
        EXPECT_TRUE(text_ink_box(blank, font, 31).empty()) << blank;
        EXPECT_EQ(render_text(blank, font, 31, colour, {0, 0, 100, 100}).picture.pixels, nullptr);
    }
}

// Emoji typed into a text come out in their own colours, not as a box nor as a
// silhouette in the text's colour; the letters beside them keep the text's.
TEST(RenderText, ColourEmojiKeepTheirColours) {
    if (!fs::exists(colour_emoji_font())) GTEST_SKIP() << colour_emoji_font() << " missing";
    const Rgba colour{0, 0, 255, 255};
    const TextInk ink = render_whole("a🎉", find_text_font(), 45, colour);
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

// The coverage inside `clip` of a text drawn whole.
std::vector<int> whole_coverage(const std::string& text, const TextFont& font, int size,
                                const TextBox& clip) {
    const Ink mask = libvips_whole(text, font, size);
    std::vector<int> out(static_cast<std::size_t>(clip.width * clip.height), 0);
    for (std::int64_t y = 0; y < clip.height; ++y)
        for (std::int64_t x = 0; x < clip.width; ++x) {
            const std::int64_t mx = clip.x + x - mask.left, my = clip.y + y - mask.top;
            if (mx >= 0 && my >= 0 && mx < mask.width && my < mask.height)
                out[static_cast<std::size_t>(y * clip.width + x)] =
                    mask.coverage[static_cast<std::size_t>(my * mask.width + mx)];
        }
    return out;
}

// The alpha inside `clip` of ink drawn for it.
std::vector<int> alpha_in(const TextInk& ink, const TextBox& clip) {
    std::vector<int> out(static_cast<std::size_t>(clip.width * clip.height), 0);
    for (int y = 0; y < ink.picture.height; ++y)
        for (int x = 0; x < ink.picture.width; ++x) {
            const std::int64_t cx = ink.left + x - clip.x, cy = ink.top + y - clip.y;
            EXPECT_TRUE(cx >= 0 && cy >= 0 && cx < clip.width && cy < clip.height)
                << "ink outside the clip at " << cx << "," << cy;
            if (cx >= 0 && cy >= 0 && cx < clip.width && cy < clip.height)
                out[static_cast<std::size_t>(cy * clip.width + cx)] = ink.picture.pixel(x, y).a;
        }
    return out;
}

// How many pixels two coverages put on different sides of the glyphs' edges.
int disagreements(const std::vector<int>& a, const std::vector<int>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) count += (a[i] >= 128) != (b[i] >= 128);
    return count;
}

struct LargeTextCase {
    const char* name;
    std::string text;
    int size;
    TextBox clip;  // a frame's worth of the line, across glyph edges
};

class LargeText : public ::testing::TestWithParam<LargeTextCase> {};

// A text too large to draw whole is drawn only where the clip asks, and there
// it has the glyphs that drawing it whole gives: from their outlines, with the
// line's top where libvips puts it, also where a Japanese font's ascender sets
// it rather than the text font's.
TEST_P(LargeText, IsDrawnInsideTheClipAsTheWholeDrawingHasIt) {
    const LargeTextCase& c = GetParam();
    const TextFont font = find_text_font();
    ASSERT_FALSE(text_drawn_whole(c.text, font, c.size));
    const TextInk ink = render_text(c.text, font, c.size, {0, 0, 0, 255}, c.clip);
    ASSERT_NE(ink.picture.pixels, nullptr);
    const std::vector<int> drawn = alpha_in(ink, c.clip);
    const std::vector<int> whole = whole_coverage(c.text, font, c.size, c.clip);
    int inked = 0;
    for (const int a : whole) inked += a >= 128;
    const int pixels = static_cast<int>(whole.size());
    ASSERT_GT(inked, pixels / 20) << "the clip should hold a good part of the glyphs";
    ASSERT_LT(inked, pixels - pixels / 20) << "and of the space beside them";
    // Edges may fall a pixel apart: hinted against unhinted outlines.
    EXPECT_LT(disagreements(drawn, whole), pixels / 100);

    // Its box is that of the whole drawing, within a pixel of the drawing it
    // was measured on, scaled up.
    const Ink mask = libvips_whole(c.text, font, c.size);
    const TextBox box = text_ink_box(c.text, font, c.size);
    const std::int64_t slack = c.size / 400 + 2;
    EXPECT_LE(std::llabs(box.x - mask.left), slack);
    EXPECT_LE(std::llabs(box.y - mask.top), slack);
    EXPECT_LE(std::llabs(box.x + box.width - mask.left - mask.width), slack);
    EXPECT_LE(std::llabs(box.y + box.height - mask.top - mask.height), slack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargeText,
    ::testing::Values(LargeTextCase{"latin", "Hg", 2600, {300, 900, 800, 600}},
                      LargeTextCase{"japanese_first", "日A", 2200, {1500, 600, 800, 600}},
                      LargeTextCase{"japanese_between", "A日本g", 1800, {1000, 900, 800, 600}}),
    [](const auto& param) { return std::string(param.param.name); });

// The first column of ink in each of `rows` of `ink` drawn for `clip`, in the
// line's pixels; -1 where a row has none.
std::vector<std::int64_t> left_edges(const TextInk& ink, const TextBox& clip,
                                     std::initializer_list<std::int64_t> rows) {
    const std::vector<int> drawn = alpha_in(ink, clip);
    std::vector<std::int64_t> edges;
    for (const std::int64_t y : rows) {
        edges.push_back(-1);
        for (std::int64_t x = 0; x < clip.width; ++x)
            if (drawn[static_cast<std::size_t>(y * clip.width + x)] >= 128) {
                edges.back() = clip.x + x;
                break;
            }
    }
    return edges;
}

// A line too wide for one drawing (cairo draws at most 32767 pixels across) is
// drawn where asked, at a cost that grows with its length only (librsvg takes
// a long span's length squared: it is drawn in short spans). Its glyphs keep
// their shapes but not quite their places: the whole drawing rounds every
// advance to a whole pixel, the outlines do not.
TEST(RenderText, ALineTooWideForOneDrawingIsDrawnWhereAsked) {
    const TextFont font = find_text_font();
    std::string line;
    for (int i = 0; i < 150; ++i) line += "Hello world, ";
    ASSERT_FALSE(text_drawn_whole(line, font, 30));
    const Ink whole = libvips_whole(line, font, 30);
    const TextBox box = text_ink_box(line, font, 30);
    EXPECT_NEAR(static_cast<double>(box.width), whole.width, 0.05 * whole.width);
    EXPECT_NEAR(static_cast<double>(box.height), whole.height, 3);

    for (const std::int64_t x : {std::int64_t{0}, box.width / 2, box.width - 800}) {
        SCOPED_TRACE(x);
        const TextBox clip{x, 0, 800, 40};
        const std::vector<int> drawn =
            alpha_in(render_text(line, font, 30, {0, 0, 0, 255}, clip), clip);
        const std::vector<int> reference = whole_coverage(line, font, 30, clip);
        int inked = 0, reference_inked = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            inked += drawn[i] >= 128;
            reference_inked += reference[i] >= 128;
        }
        EXPECT_NEAR(inked, reference_inked, 0.15 * reference_inked);
    }
}

// Beyond the 65535 pixels FreeType draws, the outlines drawn at that size are
// enlarged: the left edge of the H's left stem (about 0.08 em from the line's
// left edge in Arial and its metric twin) lies where it does at 65535 pixels,
// scaled, and the stem is solid.
TEST(RenderText, BeyondFreeTypesLargestSizeTheEdgesStayInPlace) {
    const TextFont font = find_text_font();
    const auto stem_edges = [&](int size) {
        const TextBox clip{static_cast<std::int64_t>(0.08 * size) - 400, size / 2, 800, 600};
        const TextInk ink = render_text("H", font, size, {0, 0, 0, 255}, clip);
        for (int y = 0; y < ink.picture.height; ++y)
            EXPECT_EQ(ink.picture.pixel(ink.picture.width - 1, y).a, 255) << y;
        return left_edges(ink, clip, {0, 200, 400, 599});
    };
    const std::vector<std::int64_t> largest = stem_edges(65535);
    const std::vector<std::int64_t> beyond = stem_edges(99999);
    for (std::size_t row = 0; row < largest.size(); ++row) {
        EXPECT_NEAR(static_cast<double>(largest[row]), 0.08 * 65535, 0.005 * 65535);
        EXPECT_NEAR(static_cast<double>(beyond[row]),
                    static_cast<double>(largest[row]) * 99999 / 65535, 3)
            << "row " << row;
    }
    // Nothing is drawn for a clip beside the ink.
    EXPECT_EQ(
        render_text("H", font, 99999, {0, 0, 0, 255}, {0, 99999 / 2, 800, 600}).picture.pixels,
        nullptr);
}

// At every size a text can reach, drawing the part a frame shows takes about
// as long as drawing a small text.
TEST(RenderText, AnySizeIsDrawn) {
    const TextFont font = find_text_font();
    for (const int size : {32767, 32768, 65535, 65536, 250000, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(size);
        const TextBox box = text_ink_box("Hello", font, size);
        ASSERT_FALSE(box.empty());
        EXPECT_GT(box.height, size / 2);
        // A frame in the middle of the "H"'s left stem.
        const TextBox clip{static_cast<std::int64_t>(0.12 * size),
                           static_cast<std::int64_t>(0.6 * size), 800, 600};
        const TextInk ink = render_text("Hello", font, size, {0, 0, 255, 255}, clip);
        ASSERT_EQ(ink.picture.width, 800);
        ASSERT_EQ(ink.picture.height, 600);
        EXPECT_EQ(ink.picture.pixel(400, 300), (Rgba{0, 0, 255, 255}));
    }
}

// A text with colour glyphs too large to draw whole is drawn within the budget
// and enlarged: the emoji keeps its colours and its place.
TEST(RenderText, LargeColourEmojiAreEnlargedInTheirColours) {
    if (!fs::exists(colour_emoji_font())) GTEST_SKIP() << colour_emoji_font() << " missing";
    const TextFont font = find_text_font();
    const int size = 2600;
    ASSERT_FALSE(text_drawn_whole("a🎉", font, size));
    const TextBox box = text_ink_box("a🎉", font, size);
    // The middle of the emoji, right of the "a".
    const TextBox clip{box.x + box.width * 3 / 4 - 400, box.y + box.height / 2 - 300, 800, 600};
    const TextInk ink = render_text("a🎉", font, size, {0, 0, 255, 255}, clip);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < ink.picture.height; y += 4)
        for (int x = 0; x < ink.picture.width; x += 4) {
            const Rgba p = ink.picture.pixel(x, y);
            if (p.a == 255)
                colours.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
        }
    EXPECT_GT(colours.size(), 50u);
    EXPECT_FALSE(colours.contains(0x0000ff)) << "drawn as a silhouette in the text's colour";
    const std::vector<int> drawn = alpha_in(ink, clip);
    const std::vector<int> whole = whole_coverage("a🎉", font, size, clip);
    // Enlarged from a drawing about 2.5 times smaller: its edges are softer.
    EXPECT_LT(disagreements(drawn, whole), static_cast<int>(whole.size()) / 50);
}

}  // namespace
}  // namespace ostrelu
