#include "document/edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/history_commands.h"
#include "document/view.h"
#include "support/fixtures.h"
#include "support/named_commands.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::apply_blur;
using testing::apply_grayscale;
using testing::apply_sepia;
using testing::apply_sharpen;
using testing::flip_horizontal;
using testing::gradient_picture;
using testing::picture_from;
using testing::rotate_left;
using testing::ScriptedUi;
using testing::snapshot;

using Command = void (*)(EditorState&, const Callbacks&);

struct PixelCase {
    std::string name;
    Command command;
    Picture before;
    Picture after;
};

class EffectPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(EffectPixels, GiveTheExactPicture) {
    const PixelCase& c = GetParam();
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, c.before);
    c.command(s, ui);
    EXPECT_EQ(*s.working_picture, c.after);
}

// Pixel tables read best one picture row per line.
// clang-format off

// Red and green: a flat area and a dark-to-bright step across the middle, whose
// two sides sharpen away from each other. Blue: pixel (1, 0) comes to 162.5 and
// rounds up. Alpha is flat and must stay 255.
const Picture sharpen_fixture = picture_from(4, 2, {
    50, 9, 0, 255,   50, 9, 100, 255,   200, 9, 0,   255,   200, 9, 0, 255,
    50, 9, 0, 255,   50, 9, 100, 255,   200, 9, 100, 255,   200, 9, 0, 255,
});

const Picture six_pixels = picture_from(3, 2, {
    1, 1, 1, 1,   2, 2, 2, 2,   3, 3, 3, 3,
    4, 4, 4, 4,   5, 5, 5, 5,   6, 6, 6, 6,
});

INSTANTIATE_TEST_SUITE_P(Table, EffectPixels, ::testing::Values(
    PixelCase{"sepia_of_the_known_colours_and_a_transparent_pixel", apply_sepia,
              picture_from(6, 1, {255, 255, 255, 255,   128, 128, 128, 255,   255, 0, 0, 255,
                                  0, 0, 255, 255,       0, 0, 0, 255,         10, 20, 30, 0}),
              picture_from(6, 1, {255, 255, 238, 255,   172, 153, 119, 255,   100, 88, 69, 255,
                                  48, 42, 33, 255,      0, 0, 0, 255,         24, 22, 17, 255})},
    // (1, 123, 0) has a luma of exactly 72.5, which rounds up.
    PixelCase{"monochrome_rounds_the_luma_and_makes_everything_opaque", apply_grayscale,
              picture_from(5, 1, {255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
                                  1, 123, 0, 255,   10, 20, 30, 0}),
              picture_from(5, 1, {76, 76, 76, 255,   150, 150, 150, 255,   29, 29, 29, 255,
                                  73, 73, 73, 255,   18, 18, 18, 255})},
    // Edge pixels repeat outwards, so the outer columns, flat towards the outside,
    // keep their values; the 50 next to the step drops to 0 and the 200 next to it
    // clips at 255.
    PixelCase{"sharpen_keeps_flat_areas_and_steepens_edges", apply_sharpen, sharpen_fixture,
              picture_from(4, 2, {
                  50, 9, 0, 255,   0, 9, 163, 255,   255, 9, 0,   255,   200, 9, 0, 255,
                  50, 9, 0, 255,   0, 9, 150, 255,   255, 9, 150, 255,   200, 9, 0, 255,
              })},
    PixelCase{"mirror", flip_horizontal, six_pixels,
              picture_from(3, 2, {
                  3, 3, 3, 3,   2, 2, 2, 2,   1, 1, 1, 1,
                  6, 6, 6, 6,   5, 5, 5, 5,   4, 4, 4, 4,
              })},
    // Counter-clockwise: the right column comes to the top.
    PixelCase{"quarter_turn", rotate_left, six_pixels,
              picture_from(2, 3, {
                  3, 3, 3, 3,   6, 6, 6, 6,
                  2, 2, 2, 2,   5, 5, 5, 5,
                  1, 1, 1, 1,   4, 4, 4, 4,
              })}),
    [](const auto& row) { return row.param.name; });
// clang-format on

TEST(Blur, KeepsFlatAreasAndOpaqueAlphaExactly) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    for (const Rgba colour : {Rgba{255, 255, 255, 255}, Rgba{37, 200, 1, 255}, Rgba{0, 0, 0, 0}}) {
        EditorState s;
        const Picture flat = solid_picture(31, 17, colour);
        start_afresh(s, ui, flat);
        apply_blur(s, ui);
        EXPECT_EQ(*s.working_picture, flat);
    }

    EditorState s;
    start_afresh(s, ui, gradient_picture(64, 48));
    apply_blur(s, ui);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(s.working_picture->pixel(x, y).a, 255) << x << "," << y;
}

TEST(EveryEffect, DoesNothingWithoutAPicture) {
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS) {
        const char* name = effect.name;
        ScriptedUi scripted;
        EditorState s;
        s.overlays.push_back({});
        const testing::StateSnapshot before = snapshot(s);
        apply_effect(s, scripted.callbacks(), effect);
        EXPECT_EQ(snapshot(s), before) << name;
        EXPECT_EQ(scripted.draws, 0) << name;
    }
}

TEST(EveryEffect, MakesANewBaseAndOneStepAndLeavesOverlaysAndOffset) {
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS) {
        const char* name = effect.name;
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s;
        const Picture opened = gradient_picture(40, 30, true);
        start_afresh(s, ui, opened);
        s.overlays.push_back(testing::text_overlay(50, 50, "a"));
        s.picture_offset = {-7, 12};
        const int draws = scripted.draws;

        apply_effect(s, ui, effect);

        ASSERT_TRUE(s.base_picture && s.working_picture) << name;
        EXPECT_NE(*s.working_picture, opened) << name;
        EXPECT_EQ(*s.base_picture, *s.working_picture) << name;
        EXPECT_EQ(s.history.last(), s.history.working()) << name;
        ASSERT_EQ(s.history.steps().size(), 2u) << name;
        EXPECT_EQ(picture_of(s.history.steps()[0]), gradient_picture(40, 30, true))
            << name << ": a stored picture changed";
        EXPECT_EQ(picture_of(s.history.steps()[1]), *s.working_picture) << name;
        EXPECT_EQ(s.overlays.size(), 1u) << name;
        EXPECT_EQ(s.picture_offset, (Point{-7, 12})) << name;
        EXPECT_EQ(scripted.draws, draws + 1) << name;
    }
}

// Twice each, so that an effect made from the copy it left also shows.
TEST(EveryEffect, LeavesTheDisplayCopyOfItsPictureForTheRedraw) {
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
        for (const Size size : {Size{1200, 700}, Size{1001, 600}}) {
            Display display;
            Callbacks ui;
            ui.display = &display;
            EditorState s;
            start_afresh(s, ui, gradient_picture(size.width, size.height, true));
            for (int i = 0; i < 2; ++i) {
                apply_effect(s, ui, effect);
                const Picture* copy = display.copy_of(*s.working_picture);
                ASSERT_TRUE(copy) << effect.name;
                EXPECT_EQ(*copy, display_copy(*s.working_picture, {}))
                    << effect.name << " " << size.width << " step " << i;
            }
        }
}

// An effect whose pixel loop fails in the band at the bottom of the picture,
// which runs on a worker thread wherever there are two cores or more.
void fill_failing_at_the_bottom(const Picture&, PixelBuffer& out, int first, int end) {
    if (end == out.height) throw std::runtime_error("no memory for the bottom band");
    for (int y = first; y < end; ++y) std::fill_n(out.row(y), out.stride(), std::uint8_t{9});
}

constexpr OneClickEffect FAILING_AT_THE_BOTTOM{"failing_at_the_bottom", same_size,
                                               fill_failing_at_the_bottom};

// The failure reaches the command's caller, the handler boundary, and the
// state stays as it was: on a picture shown as it is (the rows split in two
// bands) and on one reduced for the canvas (made a display row at a time).
TEST(EveryEffect, FailingInAWorkerBandLeavesTheStateAsItWas) {
    for (const Size size : {Size{40, 500}, Size{40, 1300}}) {
        ScriptedUi scripted;
        const Callbacks ui = scripted.callbacks();
        EditorState s = testing::busy_state(ui);
        commit_edit(s, ui, {gradient_picture(size.width, size.height)});
        const testing::StateSnapshot before = snapshot(s);
        const int draws = scripted.draws;
        EXPECT_THROW(
            {
                try {
                    apply_effect(s, ui, FAILING_AT_THE_BOTTOM);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "no memory for the bottom band");
                    throw;
                }
            },
            std::runtime_error)
            << size.height;
        EXPECT_EQ(snapshot(s), before) << size.height;
        EXPECT_EQ(scripted.draws, draws) << size.height;
    }
}

TEST(QuarterTurn, FourTurnsGiveThePictureBackAsFourSteps) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    const Picture opened = gradient_picture(7, 3, true);
    start_afresh(s, ui, opened);
    for (int i = 0; i < 4; ++i) rotate_left(s, ui);
    EXPECT_EQ(*s.working_picture, opened);
    ASSERT_EQ(s.history.steps().size(), 5u);
    EXPECT_EQ(s.history.steps()[1].node->width, 3);
    EXPECT_EQ(s.history.steps()[2].node->width, 7);
    EXPECT_NE(picture_of(s.history.steps()[2]), opened);
}

TEST(QuarterTurn, TurnsALandscapePhotoUprightAndShowsItAtCanvasHeight) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, gradient_picture(960, 720));
    rotate_left(s, ui);
    EXPECT_EQ(s.working_picture->width, 720);
    EXPECT_EQ(s.working_picture->height, 960);
    const Picture* copy = scripted.display.copy_of(*s.working_picture);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, 450);
    EXPECT_EQ(copy->height, 600);
}

}  // namespace
}  // namespace ostrelu
