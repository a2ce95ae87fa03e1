#include "document/view.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/edits.h"
#include "document/history_commands.h"
#include "support/fixtures.h"
#include "support/history_internals.h"
#include "support/named_commands.h"
#include "support/scripted_ui.h"

namespace ostrelu {
namespace {

struct FitCase {
    Size picture;
    Size shown;
};

class DisplaySize : public ::testing::TestWithParam<FitCase> {};

TEST_P(DisplaySize, ReducesToFitAndNeverEnlarges) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fit_size(c.picture), c.shown);
    const Picture copy =
        display_copy(testing::gradient_picture(c.picture.width, c.picture.height), {});
    EXPECT_EQ((Size{copy.width, copy.height}), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplaySize,
                         ::testing::Values(FitCase{{960, 360}, {800, 300}},
                                           FitCase{{960, 720}, {800, 600}},
                                           FitCase{{600, 800}, {450, 600}},
                                           FitCase{{400, 300}, {400, 300}}, FitCase{{2, 2}, {2, 2}},
                                           FitCase{{6000, 4000}, {800, 533}},
                                           FitCase{{10000, 1}, {800, 1}}));

TEST(View, APictureThatFitsIsShownPixelForPixel) {
    const Picture p = testing::gradient_picture(400, 300, true);
    EXPECT_EQ(display_copy(p, {}), p);
}

TEST(View, TheReductionKeepsAFlatColourFlat) {
    const Picture p = solid_picture(1600, 1200, {10, 200, 30, 255});
    EXPECT_EQ(display_copy(p, {}), solid_picture(800, 600, {10, 200, 30, 255}));
}

TEST(View, EachShownPixelAveragesWhatItCoversWeightedByAlpha) {
    // 1600 x 2 is shown as 800 x 1: each shown pixel covers an opaque red pixel
    // and a fully transparent green one below it, both twice.
    PixelBuffer buf(1600, 2);
    for (int x = 0; x < 1600; ++x) {
        const std::uint8_t red[4] = {255, 0, 0, 255};
        const std::uint8_t clear_green[4] = {0, 255, 0, 0};
        std::copy(red, red + 4, buf.row(0) + x * 4);
        std::copy(clear_green, clear_green + 4, buf.row(1) + x * 4);
    }
    const Picture shown = display_copy(std::move(buf).freeze(), {});
    ASSERT_EQ((Size{shown.width, shown.height}), (Size{800, 1}));
    // The transparent green adds nothing to the colour, and half to the coverage.
    EXPECT_EQ(shown.pixel(0, 0), (Rgba{255, 0, 0, 128}));
    EXPECT_EQ(shown.pixel(799, 0), (Rgba{255, 0, 0, 128}));
}

TEST(View, NothingIsDrawnWithoutAWorkingPicture) {
    testing::ScriptedUi scripted;
    EditorState s;
    update_canvas(s, scripted.callbacks());
    EXPECT_EQ(scripted.draws, 0);
    EXPECT_FALSE(scripted.display.source());
}

TEST(View, TheDisplayCopyIsRemadeOnlyWhenTheWorkingPictureChanges) {
    testing::ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, testing::gradient_picture(1600, 1200));
    const auto* first = scripted.display.copy_of(*s.working_picture)->data();
    s.picture_offset = {-100, 50};
    update_canvas(s, ui);
    EXPECT_EQ(scripted.display.copy_of(*s.working_picture)->data(), first);

    commit_edit(s, ui, {testing::gradient_picture(1200, 1600)});
    const Picture* copy = scripted.display.copy_of(*s.working_picture);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->data(), first);
    EXPECT_EQ((Size{copy->width, copy->height}), (Size{450, 600}));
    EXPECT_EQ(scripted.draws, 3);
}

// Undo, Redo and "戻る" back to a picture the history holds show the copy made
// when it was shown before; a copy goes with its picture, and a picture that is
// its own copy is not kept alive by it.
TEST(View, CopiesOfPicturesShownBeforeLastAsLongAsThosePictures) {
    testing::ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    HistoryInternals::use_cache(s.history, unbounded_step_cache());
    start_afresh(s, ui, testing::gradient_picture(1600, 1200));
    const Picture opened = *s.working_picture;
    const std::uint8_t* opened_copy = scripted.display.copy_of(opened)->data();
    commit_edit(s, ui, testing::gradient_picture(1200, 1600));
    EXPECT_EQ(scripted.display.copy_of(opened)->data(), opened_copy);
    undo(s, ui);
    EXPECT_EQ(*s.working_picture, opened);
    EXPECT_EQ(scripted.display.copy_of(*s.working_picture)->data(), opened_copy);
    EXPECT_EQ(*scripted.display.copy_of(*s.working_picture), display_copy(opened, {}));

    // Once nothing else holds a picture, its copy goes too.
    std::weak_ptr<const std::uint8_t[]> redone = s.history.redo_steps().back().node->held.pixels;
    ASSERT_FALSE(redone.expired());
    start_afresh(s, ui, testing::gradient_picture(700, 500));
    EXPECT_TRUE(redone.expired());
    // A picture that is its own copy: nothing but the state holds it.
    const std::weak_ptr<const std::uint8_t[]> small = s.working_picture->pixels;
    start_afresh(s, ui, testing::gradient_picture(900, 700));
    EXPECT_TRUE(small.expired());
}

// The history makes the pictures of the next Undo ahead, on a thread of its
// own, and their display copies with them: Undo shows those.
TEST(View, CopiesMadeAheadAreShownAtTheScaleTheyWereMadeFor) {
    testing::ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    HistoryInternals::use_cache(s.history, step_cache_with_budget(0));
    HistoryInternals::prepare_ahead(s.history);
    start_afresh(s, ui, testing::gradient_picture(1600, 1200));
    for (int i = 0; i < 4; ++i) testing::apply_sepia(s, ui);
    for (const double scale : {1.0, 2.0}) {
        set_display_scale(s, ui, scale);
        undo(s, ui);
        HistoryInternals::settle(s.history);
        const Picture next = picture_of(s.history.steps()[s.history.steps().size() - 2]);
        undo(s, ui);
        EXPECT_EQ(*s.working_picture, next);
        EXPECT_EQ(*scripted.display.copy_of(next), display_copy(next, scripted.display.fit()));
        EXPECT_FALSE(scripted.display.made_ahead()->take(next, scale)) << "the copy made ahead";
    }
    // Made for one scale, a copy is not shown at another.
    const Picture picture = testing::gradient_picture(1200, 1600);
    scripted.display.made_ahead()->make_copy(picture);
    set_display_scale(s, ui, 1.0);
    EXPECT_FALSE(scripted.display.made_ahead()->take(picture, 2.0));
    EXPECT_FALSE(scripted.display.made_ahead()->take(picture, 1.0));
}

// Whatever the way back, the canvas shows the copy of the working picture.
TEST(View, UndoAndRedoShowTheCopyOfTheWorkingPicture) {
    testing::ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, testing::gradient_picture(720, 477));
    const auto shows_working = [&](const char* after) {
        const Picture* copy = scripted.display.copy_of(*s.working_picture);
        ASSERT_TRUE(copy) << after;
        EXPECT_EQ(*copy, display_copy(*s.working_picture, {})) << after;
    };
    for (const OneClickEffect* effect :
         {&one_click_effect("rotate_left"), &one_click_effect("flip_horizontal"),
          &one_click_effect("apply_sepia")}) {
        apply_effect(s, ui, *effect);
        shows_working(effect->name);
    }
    undo(s, ui);
    shows_working("undo");
    redo(s, ui);
    shows_working("redo");
    revert_last(s, ui);
    shows_working("back");
}

}  // namespace
}  // namespace ostrelu
