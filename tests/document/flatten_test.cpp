/*
 * Checks flattening, the command that paints the picture and its overlays onto one 800 by 600
 * canvas and records that as a history step. Most tests open a picture with start_afresh, set the
 * offset and overlays directly in the EditorState, run commit_objects, and compare the working
 * picture with a canvas built independently by the helpers here. ScriptedUi supplies the callbacks
 * and counts redraws. The pixel mixers masked_paste and composite_over are also held against their
 * formulas, since several expected canvases are made with masked_paste. The text tests measure the
 * ink itself, so they depend on which font is found.
 */
#include "document/flatten.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/history_commands.h"
#include "picture/composite.h"
#include "picture/resample.h"
#include "picture/text_render.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::gradient_picture;
using testing::ScriptedUi;
using testing::snapshot;

// Opaque white, which flattening leaves where neither picture nor overlay reaches. Its alpha
// counts in the comparisons just as the colours do.
constexpr Rgba WHITE{255, 255, 255, 255};

// The canvas a flatten should give: each pixel from `at`, or white where it returns nothing.
Picture canvas_of(const std::function<std::optional<Rgba>(int, int)>& at) {
    PixelBuffer buf(CANVAS_SIZE.width, CANVAS_SIZE.height);
    for (int y = 0; y < buf.height; ++y)
        for (int x = 0; x < buf.width; ++x) {
            // An empty answer from `at` means that nothing covers this pixel, which is different
            // from a covering pixel that happens to be transparent.
            const Rgba c = at(x, y).value_or(WHITE);
            std::uint8_t* p = buf.row(y) + x * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    // freeze takes over the moved buffer, so nothing may be written through `buf` after this.
    return std::move(buf).freeze();
}

// `picture` with its top-left corner at `at`, white elsewhere (for opaque pictures).
std::function<std::optional<Rgba>(int, int)> placed(const Picture& picture, Point at) {
    // The picture is captured by value because callers pass temporaries; a reference would dangle
    // by the time canvas_of calls the function.
    return [picture, at](int x, int y) -> std::optional<Rgba> {
        // From canvas to source coordinates. With `at` {-100, 50}, canvas pixel (0, 50) reads
        // source (100, 0), (0, 49) gives sy = -1 and so white, and in an 800 wide picture x = 700
        // gives sx = 800, which is white again.
        const int sx = x - at.x, sy = y - at.y;
        if (sx < 0 || sy < 0 || sx >= picture.width || sy >= picture.height) return std::nullopt;
        return picture.pixel(sx, sy);
    };
}

// A stamp with its top-left corner at `at`. The angle is in degrees counter-clockwise, as the
// quarter turn case shows by matching 90 with the turn made by hand.
Overlay stamp(const Picture& picture, Point at, double scale = 1.0, int angle = 0) {
    return testing::scaled_turned(testing::stamp_overlay(at.x, at.y, picture), scale, angle);
}

// Unturned text with its line's top-left at `at`. The colour stays a string, so a test can also
// pass a name that flattening rejects.
Overlay text(const std::string& words, int size, double scale, Point at,
             const std::string& colour = "red") {
    return testing::scaled_turned(testing::text_overlay(at.x, at.y, words, size, colour), scale, 0);
}

// The quarter turn counter-clockwise, by hand: the right column becomes the top row.
Picture quarter_turn_by_hand(const Picture& p) {
    // The sides swap: a 7 by 4 picture gives a 4 by 7 one.
    PixelBuffer buf(p.height, p.width);
    for (int y = 0; y < buf.height; ++y)
        for (int x = 0; x < buf.width; ++x) {
            // For a 7 by 4 picture, output (0, 0) reads source (6, 0), the top right corner;
            // output (3, 0) reads (6, 3), the bottom right; and output (0, 6) reads (0, 0).
            const Rgba c = p.pixel(p.width - 1 - y, x);
            std::uint8_t* d = buf.row(y) + x * 4;
            d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = c.a;
        }
    return std::move(buf).freeze();
}

// Red text of `words` at `pixels` pixels with its line's top-left at `at`, on
// white: the red mixed in by each pixel's coverage (the alpha of the text drawn
// in opaque red over the canvas), the white staying opaque.
Picture expected_text(const std::string& words, int pixels, Point at) {
    const Rgba red{255, 0, 0, 255};
    // The frame is the canvas as seen from the text's own origin. With `at` {40, 60} it starts at
    // (-40, -60) and is 800 by 600, so the ink asked for is what falls on the canvas.
    const TextInk ink = render_text(words, find_text_font(), pixels, red,
                                    {-at.x, -at.y, CANVAS_SIZE.width, CANVAS_SIZE.height});
    PixelBuffer canvas(CANVAS_SIZE.width, CANVAS_SIZE.height);
    // Filling all the bytes with 255 sets the alpha too, so the canvas is opaque white and not
    // just white.
    std::fill(canvas.data(), canvas.data() + canvas.byte_size(), 255);
    // The ink's left and top count from the line's top-left corner, so adding `at` turns them into
    // canvas coordinates.
    const int left = at.x + static_cast<int>(ink.left), top = at.y + static_cast<int>(ink.top);
    for (int y = 0; y < ink.picture.height; ++y)
        for (int x = 0; x < ink.picture.width; ++x) {
            const int m = ink.picture.pixel(x, y).a;
            // There is no bounds check here: the ink picture has to lie within the canvas, which
            // is why the frame above must match it.
            std::uint8_t* d = canvas.row(top + y) + (left + x) * 4;
            // Adding 127 before dividing by 255 rounds to nearest. White's green of 255 under
            // coverage 128 gives (255 × 127 + 0 + 127) / 255 = 127, while red stays 255. The alpha
            // byte is never written, so it remains 255.
            d[0] = static_cast<std::uint8_t>((d[0] * (255 - m) + red.r * m + 127) / 255);
            d[1] = static_cast<std::uint8_t>((d[1] * (255 - m) + red.g * m + 127) / 255);
            d[2] = static_cast<std::uint8_t>((d[2] * (255 - m) + red.b * m + 127) / 255);
        }
    return std::move(canvas).freeze();
}

// One row of the table: the state before flattening and the canvas that must come out.
struct FlattenCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    std::string name;
    Picture picture;
    // Where the picture's top-left corner sits on the canvas; negative values push it off to the
    // left or upwards.
    Point offset;
    // In painting order: a later one covers an earlier one.
    std::vector<Overlay> overlays;
    // A function, so that the canvas is built while its own test runs and an EXPECT inside it is
    // reported against that test.
    std::function<Picture()> expected;
};

class Flatten : public ::testing::TestWithParam<FlattenCase> {};

// Runs one row through commit_objects and checks the pixels as well as the bookkeeping: base
// picture, history, overlays, offset and redraw count.
TEST_P(Flatten, PaintsTheExpectedCanvasAndRecordsAStep) {
    const FlattenCase& c = GetParam();
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, c.picture);
    // The offset and overlays are written straight into the state after opening, without going
    // through gestures or prompts.
    s.picture_offset = c.offset;
    s.overlays = c.overlays;
    // Counted after opening, so the check at the end sees the redraws of the flattening alone.
    const int draws = scripted.draws;

    commit_objects(s, ui);

    const Picture expected = c.expected();
    // An ASSERT, because the lines below dereference the picture.
    ASSERT_TRUE(s.working_picture);
    EXPECT_EQ(s.working_picture->width, 800);
    EXPECT_EQ(s.working_picture->height, 600);
    EXPECT_TRUE(*s.working_picture == expected);
    // Flattening replaces the base picture too, so later work starts from the flattened canvas and
    // not from the photo that was opened.
    EXPECT_EQ(s.base_picture, s.working_picture);
    EXPECT_EQ(s.history.last(), s.history.working());
    // The opened picture and the flattened one. It must stop the test on failure, since the next
    // line reads the last step.
    ASSERT_EQ(s.history.steps().size(), 2u);
    EXPECT_EQ(picture_of(s.history.steps().back()), expected);
    EXPECT_TRUE(s.overlays.empty());
    // The shift is now part of the pixels; keeping the offset as well would move the picture
    // twice.
    EXPECT_EQ(s.picture_offset, (Point{0, 0}));
    // Exactly one redraw, however many overlays were painted.
    EXPECT_EQ(scripted.draws, draws + 1);
}

// With a white picture underneath, any pixel that is not white must come from an overlay.
const Picture WHITE_CANVAS = solid_picture(800, 600, WHITE);
const Picture STAMP = gradient_picture(30, 20);
// Small, unequal sides, one of them odd: swapped sides show up after a quarter turn, and 7 at
// scale 0.5 is 3.5, which tells truncating from rounding up.
const Picture ODD_STAMP = gradient_picture(7, 4, true);

INSTANTIATE_TEST_SUITE_P(
    Table, Flatten,
    ::testing::Values(
        FlattenCase{"larger_picture_keeps_its_top_left_at_full_size",
                    gradient_picture(960, 720),
                    {0, 0},
                    {},
                    [] { return canvas_of(placed(gradient_picture(960, 720), {0, 0})); }},
        FlattenCase{"smaller_picture_gets_white_right_and_below",
                    gradient_picture(400, 300),
                    {0, 0},
                    {},
                    [] { return canvas_of(placed(gradient_picture(400, 300), {0, 0})); }},
        FlattenCase{"panned_picture_loses_its_left_and_leaves_white_on_top",
                    gradient_picture(800, 600),
                    {-100, 50},
                    {},
                    [] { return canvas_of(placed(gradient_picture(800, 600), {-100, 50})); }},
        FlattenCase{"stamp_at_scale_1_is_pasted_pixel_for_pixel",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(STAMP, {10, 20})},
                    [] { return canvas_of(placed(STAMP, {10, 20})); }},
        FlattenCase{"stamp_over_the_edge_is_cut_off",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(STAMP, {790, -5})},
                    [] { return canvas_of(placed(STAMP, {790, -5})); }},
        FlattenCase{"stamp_at_90_degrees_is_the_quarter_turn",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(ODD_STAMP, {100, 200}, 1.0, 90)},
                    [] {
                        // `placed` copies pixels as they are and suits opaque pictures only, so
                        // this stamp goes through masked_paste, which also handles alpha.
                        PixelBuffer canvas(800, 600);
                        std::fill(canvas.data(), canvas.data() + canvas.byte_size(), 255);
                        masked_paste(canvas, quarter_turn_by_hand(ODD_STAMP), {100, 200});
                        return std::move(canvas).freeze();
                    }},
        FlattenCase{"stamp_is_resized_to_truncated_sides_then_turned",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(ODD_STAMP, {300, 100}, 0.5, 90)},
                    [] {
                        // 7 × 4 at 0.5 is 3 × 2 (3.5 and 2 truncated), then
                        // turned to 2 × 3.
                        const Picture expected = turn_nearest(resize_lanczos3(ODD_STAMP, 3, 2), 90);
                        // Checks the expectation itself: both sides of the comparison rely on
                        // turn_nearest, so a turn that failed to swap 3 × 2 into 2 × 3 could
                        // otherwise pass unnoticed.
                        EXPECT_EQ(expected.width, 2);
                        PixelBuffer canvas(800, 600);
                        std::fill(canvas.data(), canvas.data() + canvas.byte_size(), 255);
                        masked_paste(canvas, expected, {300, 100});
                        return std::move(canvas).freeze();
                    }},
        FlattenCase{
            "tiny_scale_keeps_one_pixel",
            WHITE_CANVAS,
            {0, 0},
            {stamp(solid_picture(5, 5, {0, 0, 255, 255}), {20, 30}, 0.1)},
            [] { return canvas_of(placed(solid_picture(1, 1, {0, 0, 255, 255}), {20, 30})); }},
        FlattenCase{"enlarged_turned_stamp_partly_off_the_canvas",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(ODD_STAMP, {-50, 520}, 13.0, 30)},
                    [] {
                        // Made whole here; flattening makes only what shows.
                        const Picture whole = turn_nearest(resize_lanczos3(ODD_STAMP, 91, 52), 30);
                        PixelBuffer canvas(800, 600);
                        std::fill(canvas.data(), canvas.data() + canvas.byte_size(), 255);
                        // 7 × 4 at 13 is 91 × 52, and turned by 30 degrees its box is about 105 ×
                        // 91. From (-50, 520) it crosses both the left and the bottom edge.
                        masked_paste(canvas, whole, {-50, 520});
                        return std::move(canvas).freeze();
                    }},
        FlattenCase{"stamp_enlarged_far_beyond_memory_shows_its_middle",
                    WHITE_CANVAS,
                    {0, 0},
                    {stamp(solid_picture(300, 300, {0, 128, 0, 255}), {-20000, -20000}, 150.0, 45)},
                    [] { return solid_picture(800, 600, {0, 128, 0, 255}); }},
        FlattenCase{
            "later_overlay_is_painted_over_the_earlier",
            WHITE_CANVAS,
            {0, 0},
            {stamp(solid_picture(20, 20, {255, 0, 0, 255}), {5, 5}),
             stamp(solid_picture(20, 20, {0, 0, 255, 255}), {5, 5})},
            [] { return canvas_of(placed(solid_picture(20, 20, {0, 0, 255, 255}), {5, 5})); }},
        FlattenCase{"text_size_30_at_scale_1_5_is_45_pixels",
                    WHITE_CANVAS,
                    {0, 0},
                    {text("Hello", 30, 1.5, {40, 60})},
                    [] { return expected_text("Hello", 45, {40, 60}); }},
        FlattenCase{"text_size_30_at_scale_1_05_is_31_pixels",
                    WHITE_CANVAS,
                    {0, 0},
                    {text("Hello", 30, 1.05, {40, 60})},
                    [] { return expected_text("Hello", 31, {40, 60}); }}),
    [](const auto& row) { return row.param.name; });

// The pixel size is the text size times the scale, cut to a whole number: 30 × 1.05 = 31.5 gives
// 31, not 32.
TEST(FlattenText, SizeIsTruncatedAndNeverBelowOne) {
    EXPECT_EQ(text_pixel_size(30, 1.5), 45);
    EXPECT_EQ(text_pixel_size(30, 1.05), 31);
    EXPECT_EQ(text_pixel_size(12, 1.0), 12);
    // 3 × 0.1 = 0.3 would truncate to 0, so the floor of one pixel applies.
    EXPECT_EQ(text_pixel_size(3, 0.1), 1);
    // A neighbouring size would have painted something else: the test above sees the size.
    EXPECT_NE(expected_text("Hello", 31, {40, 60}), expected_text("Hello", 32, {40, 60}));
    EXPECT_NE(expected_text("Hello", 45, {40, 60}), expected_text("Hello", 44, {40, 60}));
}

// Three pixels on opaque white with masks of 128, 0 and 255. Alpha is mixed like any colour
// channel, so a half transparent source lowers an opaque destination's alpha, which composite_over
// does not do.
TEST(MaskedPaste, MixesAllFourChannelsRoundedToNearest) {
    PixelBuffer canvas(3, 1);
    std::fill(canvas.data(), canvas.data() + canvas.byte_size(), 255);
    masked_paste(canvas,
                 testing::picture_from(3, 1, {0, 0, 0, 128, 10, 20, 30, 0, 100, 50, 0, 255}),
                 {0, 0});
    const Picture out = std::move(canvas).freeze();
    // (255 × 127 + 0 × 128) / 255 = 127.0; alpha (255 × 127 + 128 × 128) / 255 = 191.25
    EXPECT_EQ(out.pixel(0, 0), (Rgba{127, 127, 127, 191}));
    // With mask 0 the source's colours 10, 20, 30 must leave no trace.
    EXPECT_EQ(out.pixel(1, 0), WHITE);
    // With mask 255 the source replaces the destination outright.
    EXPECT_EQ(out.pixel(2, 0), (Rgba{100, 50, 0, 255}));
}

TEST(MaskedPaste, MatchesTheFormulaOnEveryPairAndCutsAtTheEdges) {
    // Every destination value under every mask value, pasted partly off the canvas.
    PixelBuffer canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* d = canvas.row(y) + x * 4;
            // Column x holds the destination value x in all four channels.
            d[0] = d[1] = d[2] = d[3] = static_cast<std::uint8_t>(x);
        }
    // Taller than the canvas: rows 256 to 299 fall off the bottom and must be dropped. Their alpha
    // would wrap round to 0 and up, but no check reads them.
    PixelBuffer source(256, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* d = source.row(y) + x * 4;
            // Row y holds the mask y. The three colours give a source that runs against the
            // destination and the two extremes, 0 and 255.
            d[0] = static_cast<std::uint8_t>(255 - x), d[1] = 0, d[2] = 255,
            d[3] = static_cast<std::uint8_t>(y);
        }
    masked_paste(canvas, std::move(source).freeze(), {0, 0});
    const Picture out = std::move(canvas).freeze();
    for (int m = 0; m < 256; ++m)
        for (int d = 0; d < 256; ++d) {
            const auto mix = [&](int s) {
                // For d = 0, m = 128 and s = 255 this is (0 + 32640 + 127) / 255 = 128.
                return static_cast<std::uint8_t>((d * (255 - m) + s * m + 127) / 255);
            };
            // The alpha's source value is the mask itself, hence mix(m): with d = 0 and m = 128 it
            // is (16384 + 127) / 255 = 64.
            const Rgba expected{mix(255 - d), mix(0), mix(255), mix(m)};
            // The destination value is the x coordinate and the mask is y. ASSERT stops at the
            // first wrong pair instead of reporting up to 65536 of them.
            ASSERT_EQ(out.pixel(d, m), expected) << "d " << d << " m " << m;
        }
}

// Ink laid over paper: the colour mixes in by the source's alpha and the
// destination's alpha only grows.
TEST(CompositeOver, MatchesOverCompositingOnEveryPairAndCutsAtTheEdges) {
    // Destination alpha d along x (colour 200 - d/2), source alpha a along y.
    PixelBuffer canvas(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = canvas.row(y) + x * 4;
            // Whole-number division, so the colour runs from 200 at x = 0 down to 73 at x = 255.
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(200 - x / 2);
            p[3] = static_cast<std::uint8_t>(x);
        }
    // Larger than the canvas both ways, so columns and rows from 256 on have to be cut.
    PixelBuffer source(300, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            std::uint8_t* p = source.row(y) + x * 4;
            p[0] = 250, p[1] = 10, p[2] = 0, p[3] = static_cast<std::uint8_t>(y);
        }
    composite_over(canvas, std::move(source).freeze(), {0, 0});
    const Picture out = std::move(canvas).freeze();
    for (int a = 0; a < 256; ++a)
        for (int d = 0; d < 256; ++d) {
            const Rgba got = out.pixel(d, a);
            const double sa = a / 255.0, da = d / 255.0;
            // The destination shows through what the source leaves uncovered. With a = d = 128, oa
            // is 0.502 + 0.502 × 0.498 = 0.752, or 191.75 of 255, so 192 is expected.
            const double oa = sa + da * (1 - sa);
            // Half a step is the most that rounding to nearest may be off; the tiny extra absorbs
            // floating-point error.
            ASSERT_NEAR(got.a, oa * 255, 0.5 + 1e-9) << "a " << a << " d " << d;
            // With both alphas zero there is no colour to speak of, and the division below would
            // be by zero.
            if (oa == 0) continue;
            // Must divide in whole numbers just as the canvas was filled: for d = 255 it is 200 -
            // 127 = 73.
            const double e = 200 - d / 2;
            // Each colour is weighted by its alpha share and divided by the total. For a = d = 128
            // the red is (250 × 0.502 + 136 × 0.25) / 0.752, about 212.
            const double want[3] = {(250 * sa + e * da * (1 - sa)) / oa,
                                    (10 * sa + e * da * (1 - sa)) / oa,
                                    (0 * sa + e * da * (1 - sa)) / oa};
            ASSERT_NEAR(got.r, want[0], 0.5 + 1e-9) << "a " << a << " d " << d;
            ASSERT_NEAR(got.g, want[1], 0.5 + 1e-9) << "a " << a << " d " << d;
            ASSERT_NEAR(got.b, want[2], 0.5 + 1e-9) << "a " << a << " d " << d;
            // Here the result's alpha is 1 and the division drops out, so the whole-number formula
            // must match exactly and not just within half a step.
            if (d == 255) {
                // Over an opaque destination: exactly the masked paste's colours, alpha 255.
                const auto mix = [&](int c) { return (int(e) * (255 - a) + c * a + 127) / 255; };
                ASSERT_EQ(got, (Rgba{std::uint8_t(mix(250)), std::uint8_t(mix(10)),
                                     std::uint8_t(mix(0)), 255}));
            }
        }

    // Cut at the destination's edges, placed off its top-left corner.
    PixelBuffer small(2, 2);
    std::fill(small.data(), small.data() + small.byte_size(), 255);
    // At (-2, -2) only the source's pixel (2, 2) lands on the canvas, at (0, 0); the other three
    // pixels stay white.
    composite_over(small, solid_picture(3, 3, {0, 0, 0, 255}), {-2, -2});
    const Picture cut = std::move(small).freeze();
    EXPECT_EQ(cut.pixel(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(cut.pixel(1, 0), WHITE);
    EXPECT_EQ(cut.pixel(1, 1), WHITE);
}

// Flattened text keeps an opaque picture opaque: its anti-aliased edges mix the
// colour into the photo instead of making it see-through, and where the picture
// is see-through the text adds to its alpha.
TEST(FlattenText, LeavesAnOpaquePictureOpaqueAndAddsToATransparentOne) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    // Left half opaque, right half alpha 128 (which the flattening's masked
    // paste onto white makes 191).
    PixelBuffer photo(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            std::uint8_t* p = photo.row(y) + x * 4;
            // Blue is 40 throughout, while the white text has blue 255, so any value in between in
            // the opaque half marks a mixed edge.
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 40;
            p[3] = x < 400 ? 255 : 128;
        }
    start_afresh(s, ui, std::move(photo).freeze());
    // One text in each half, well away from the border at x = 400.
    s.overlays = {text("Hello", 60, 1.0, {100, 100}, "white"),
                  text("Hello", 60, 1.0, {500, 100}, "white")};
    commit_objects(s, ui);
    const Picture& flat = *s.working_picture;
    int edges = 0, raised = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const Rgba p = flat.pixel(x, y);
            if (x < 400) {
                ASSERT_EQ(p.a, 255) << x << "," << y;
                // An edge: neither the photo's colour nor the text's.
                edges += p.b != 40 && p.b != 255 && y >= 100 && y < 200;
            } else {
                // 191 is the alpha before the text is drawn, so the text may raise it but never
                // lower it.
                ASSERT_GE(p.a, 191) << x << "," << y;
                raised += p.a > 191;
            }
        }
    // Without these two counts the test would also pass if no text were drawn at all.
    EXPECT_GT(edges, 50);
    EXPECT_GT(raised, 200);
}

// start_afresh is deliberately not called, so the working picture is empty. The overlay has to
// survive, and no redraw may happen.
TEST(Flatten, NothingHappensWithoutAWorkingPicture) {
    ScriptedUi scripted;
    EditorState s;
    s.overlays = {stamp(STAMP, {0, 0})};
    const testing::StateSnapshot before = snapshot(s);
    commit_objects(s, scripted.callbacks());
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, 0);
}

// An exception from commit_objects must reach the caller with the state untouched. The extra step
// and the offset give the snapshot something that a half-done flattening would alter.
TEST(Flatten, FailureLeavesTheStateExactlyAsItWas) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, gradient_picture(50, 40));
    commit_edit(s, ui, {gradient_picture(60, 40)});
    s.picture_offset = {3, 4};
    // The good stamp comes first and the bad colour second, so painting part of the list must not
    // show in the state.
    s.overlays = {stamp(STAMP, {0, 0}), text("Hello", 20, 1.0, {5, 5}, "no-such-colour")};
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;
    EXPECT_ANY_THROW(commit_objects(s, ui));
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);
}

// The size prompt sets no upper bound and a Shift-drag none to the scale:
// every size flattens, drawing only what falls in the frame, and the picture
// can then be saved.
TEST(Flatten, TextOfAnySizeFlattens) {
    // Includes the largest int, and 1000000 × 3000 = 3,000,000,000, which is more than an int can
    // hold, so the scaled size must be limited before it is converted.
    for (const auto& [size, scale] :
         {std::pair{std::numeric_limits<int>::max(), 1.0}, std::pair{250000, 1.0},
          std::pair{1000000, 3000.0}, std::pair{99999, 1.0}, std::pair{5000, 1.0}}) {
        SCOPED_TRACE(size);
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s;
        start_afresh(s, ui, gradient_picture(50, 40));
        s.overlays = {text("Hello", size, scale, {5, 5}, "red")};
        commit_objects(s, ui);
        EXPECT_TRUE(s.overlays.empty());
        // The opened picture and the flattened one.
        EXPECT_EQ(s.history.steps().size(), 2u);
    }
}

// What the frame shows of a huge text: the left stem of an "H" of 99999
// pixels (from about 0.082 em, solid for about 0.09 em, below the capital
// height at about 0.22 em), whose line starts far up and to the left.
TEST(FlattenText, AHugeTextShowsThePartInTheFrame) {
    // Flattens one "H" at `at` in a fresh editor and returns the picture by value, since the state
    // ends with the call.
    const auto flattened = [](Point at) {
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s;
        start_afresh(s, ui, WHITE_CANVAS);
        s.overlays = {text("H", 99999, 1.0, at, "red")};
        commit_objects(s, ui);
        return *s.working_picture;
    };
    // The stem covers about 8200 to 17200 pixels from the line's left, and the canvas shows 8800
    // to 9600 of it, so everything is red. Vertically it shows 50000 to 50600, below the capital's
    // top near 22000.
    const Picture inside = flattened({-8800, -50000});
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7)
            ASSERT_EQ(inside.pixel(x, y), (Rgba{255, 0, 0, 255})) << x << "," << y;

    // Now the canvas shows 7800 to 8600, so the stem's left edge at about 8200 falls near x = 400,
    // with white before it and red after.
    const Picture edge = flattened({-7800, -50000});
    for (int y = 0; y < 600; y += 50) {
        int first = -1;
        // Green tells red from white, as both have red 255. If no red is found, `first` stays -1
        // and fails the check below.
        for (int x = 0; x < 800 && first < 0; ++x)
            if (edge.pixel(x, y).g < 128) first = x;
        // The tolerance is about 300 pixels, enough for small differences between the two accepted
        // fonts but not for a misplaced line.
        EXPECT_NEAR(first, 0.082 * 99999 - 7800, 0.003 * 99999) << y;
        EXPECT_EQ(edge.pixel(0, y), WHITE);
        EXPECT_EQ(edge.pixel(799, y), (Rgba{255, 0, 0, 255}));
    }
}

// Flattening again with nothing new still adds a step: the opened picture plus two equal canvases
// make three. It also shows that flattening a flattened picture changes no pixel.
TEST(Flatten, EveryPressRecordsAStep) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, gradient_picture(50, 40));
    commit_objects(s, ui);
    commit_objects(s, ui);
    EXPECT_EQ(s.history.steps().size(), 3u);
    EXPECT_EQ(picture_of(s.history.steps()[1]), picture_of(s.history.steps()[2]));
}

TEST(FlattenText, LineTopAndLeftEdgeSitAtThePosition) {
    // The ink of "H" starts a little right of x (its side bearing) and below y
    // by the gap between the ascender line and the capital height.
    const int px = 100;
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, WHITE_CANVAS);
    // Size 20 at scale 5 gives the 100 pixels of `px`, so the position is shown not to be scaled
    // along with the text.
    s.overlays = {text("H", 20, 5.0, {200, 150}, "black")};
    commit_objects(s, ui);
    // Starting values that any dark pixel replaces; if none is found, they fail the checks below.
    int left = 800, top = 600, bottom = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (s.working_picture->pixel(x, y).r < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Arial and its metric twin: ascender 0.905 em, side bearing of H 0.08 em,
    // capital height 0.716 em (Arial) or 0.688 em (Liberation Sans).
    EXPECT_NEAR(left - 200, 0.08 * px, 3);
    // 0.70 em lies between the two fonts' capital heights. The gap is then 20.5 pixels, against
    // 18.9 for Arial and 21.7 for Liberation Sans, both within 3.
    EXPECT_NEAR(top - 150, (0.905 - 0.70) * px, 3);
    // One is added because `bottom` is the last inked row itself.
    EXPECT_NEAR(bottom + 1 - top, 0.70 * px, 3);
}

// The width of the ink of `words`, in pixels, as flattening draws it.
int ink_width(const std::string& words, int px) {
    const TextFont font = find_text_font();
    // The frame is the text's own ink box, so nothing is cut off at a canvas edge.
    const TextInk ink = render_text(words, font, px, {0, 0, 0, 255}, text_ink_box(words, font, px));
    int left = ink.picture.width, right = -1;
    for (int y = 0; y < ink.picture.height; ++y)
        for (int x = 0; x < ink.picture.width; ++x)
            if (ink.picture.pixel(x, y).a > 64) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Without any ink this is minus the picture's width, so the greater-than checks of the callers
    // fail.
    return right - left + 1;
}

TEST(FlattenText, JapaneseComesOutAsGlyphsNotBoxes) {
    // Missing-glyph boxes all share one frame; real glyphs of 日 (narrow) and 本 (wide) do not.
    const int px = 60;
    const int sun = ink_width("日", px), book = ink_width("本", px);
    EXPECT_GT(sun, px / 3);
    // At 60 pixels the wide glyph must exceed the narrow one by more than 6; two identical boxes
    // would differ by 0.
    EXPECT_GT(book - sun, px / 10) << "日 " << sun << " 本 " << book;
}

TEST(FlattenText, MarkupCharactersAreDrawnAsTyped) {
    const TextFont font = find_text_font();
    const std::string markup = "a < b & <i>c</i>";
    // A lone "<" or "&" is malformed markup, so a renderer that parsed the text might refuse it.
    EXPECT_NO_THROW(render_text(markup, font, 20, {0, 0, 0, 255}, text_ink_box(markup, font, 20)));
    // Read as a tag, "<i>" would leave no ink; drawn as typed, it is far wider than a single "i".
    EXPECT_GT(ink_width("<i>", 40), ink_width("i", 40) * 3);
}

#ifdef _WIN32
TEST(FlattenText, OnWindowsWithoutArialFlatteningStopsAndChangesNothing) {
    testing::TempDir empty;
    // The folder exists but is empty, so the search fails for want of the font file and not of the
    // folder.
    std::filesystem::create_directories(empty.path / "Fonts");
    testing::ScopedVariable windir("WINDIR", empty.path);
    // Windows also keeps fonts installed for one user under this folder, so it has to be
    // redirected as well.
    testing::ScopedVariable local("LOCALAPPDATA", empty.path);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, gradient_picture(50, 40));
    s.overlays = {text("Hello", 20, 1.0, {5, 5}, "black")};
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;
    // The particular exception type matters: it shows that the missing font stopped the flattening
    // and nothing else did.
    EXPECT_THROW(commit_objects(s, ui), FontError);
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);
}
#endif

// The stem, bearing and height figures in the tests above hold for these two families, so another
// font would make them fail for no fault of the flattening.
TEST(FlattenText, FontIsArialOrItsMetricTwin) {
    const TextFont font = find_text_font();
    EXPECT_TRUE(font.family == "Arial" || font.family == "Liberation Sans")
        << font.family << " " << font.file;
}

}  // namespace
}  // namespace ostrelu
