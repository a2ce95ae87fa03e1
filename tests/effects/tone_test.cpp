/*
 * Puts the brightness, contrast and saturation sliders through a whole editor session and compares
 * exact pixels. Most cases open a picture through Session, call one or more adjusters, then read
 * working_picture, base_picture and the history. A slider computes from base_picture, not from
 * what is shown, so earlier slider moves leave no trace until an effect turns the shown result
 * into the new base.
 */
#include <gtest/gtest.h>

#include "document/edits.h"
#include "document/history_commands.h"
#include "effects/pixel_ops.h"
#include "support/fixtures.h"
#include "support/named_commands.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::adjust_brightness;
using testing::adjust_colour;
using testing::adjust_contrast;
using testing::apply_sepia;
using testing::flip_horizontal;
using testing::gradient_picture;
using testing::picture_from;
using testing::ScriptedUi;
using testing::snapshot;

// ui is built from scripted, so scripted has to be declared first: members are initialised in
// declaration order, and the constructor body then uses both.
struct Session {
    ScriptedUi scripted;
    Callbacks ui = scripted.callbacks();
    EditorState s;
    explicit Session(const Picture& opened) { start_afresh(s, ui, opened); }
};

TEST(Brightness, ScalesEachColourTruncatingAndKeepsAlpha) {
    // 0.1 x 30 is 3.0000000000000004 and 0.1 x 255 is 25.5: both truncate.
    Session t(picture_from(2, 1, {255, 99, 30, 77, 70, 9, 0, 0}));
    // 99 gives 9.9 and is cut to 9, 9 gives 0.9 and is cut to 0. The second pixel is scaled too,
    // although its alpha is 0.
    adjust_brightness(t.s, t.ui, 0.1);
    EXPECT_EQ(*t.s.working_picture, picture_from(2, 1, {25, 9, 3, 77, 7, 0, 0, 0}));

    // Doubles the opened picture, not the darkened one: 99 becomes 198, where the earlier 9 would
    // give 18. 255 stays at the limit.
    adjust_brightness(t.s, t.ui, 2.0);
    EXPECT_EQ(*t.s.working_picture, picture_from(2, 1, {255, 198, 60, 77, 140, 18, 0, 0}));
}

TEST(Contrast, BlendsWithTheMeanLumaRoundedHalfUpAndClamps) {
    // Lumas 100, 103, 0 and 255 (alpha plays no part): the mean 114.5 rounds up to 115.
    Session t(picture_from(4, 1,
                           {100, 100, 100, 255, 103, 103, 103, 128,  //
                            0, 0, 0, 10, 255, 255, 255, 0}));
    // Each colour becomes 115 + 2 x (colour - 115): 100 gives 85, 103 gives 91, 0 gives -115 and
    // is held at 0. A mean rounded down to 114 would give 86 and 92.
    adjust_contrast(t.s, t.ui, 2.0);
    EXPECT_EQ(*t.s.working_picture, picture_from(4, 1,
                                                 {85, 85, 85, 255, 91, 91, 91, 128,  //
                                                  0, 0, 0, 10, 255, 255, 255, 0}));
}

TEST(Saturation, ZeroGivesTheGrayscaleWithTheBaseAlpha) {
    const Picture base = gradient_picture(50, 40, true);
    Session t(base);
    adjust_colour(t.s, t.ui, 0.0);
    const Picture gray = testing::effect_of("apply_grayscale", base);
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x) {
            const Rgba g = gray.pixel(x, y);
            ASSERT_EQ(t.s.working_picture->pixel(x, y), (Rgba{g.r, g.g, g.b, base.pixel(x, y).a}))
                << x << "," << y;
        }
}

TEST(Sliders, RecomputeFromTheBaseAndLeaveItAlone) {
    const Picture base = gradient_picture(30, 20);
    Session t(base);
    adjust_brightness(t.s, t.ui, 1.5);
    adjust_contrast(t.s, t.ui, 1.2);
    EXPECT_EQ(*t.s.working_picture, enhanced(base, Reference::mean_gray, 1.2));
    EXPECT_EQ(*t.s.base_picture, base);
    EXPECT_EQ(t.s.history.steps().size(), 3u);
    EXPECT_EQ(t.s.history.last(), t.s.history.working());

    // A factor of 1.0 yields the base itself, even after two other adjustments.
    adjust_colour(t.s, t.ui, 1.0);
    EXPECT_EQ(*t.s.working_picture, base);
}

TEST(Sliders, AfterUndoComputeFromTheBaseAndEmptyRedo) {
    const Picture opened = gradient_picture(30, 20);
    Session t(opened);
    apply_sepia(t.s, t.ui);
    // Taken before the undo, which brings back the opened picture but leaves the sepia result as
    // the base.
    const Picture sepia_base = *t.s.base_picture;
    undo(t.s, t.ui);
    ASSERT_EQ(*t.s.working_picture, opened);
    adjust_brightness(t.s, t.ui, 1.0);
    EXPECT_EQ(*t.s.working_picture, sepia_base);
    EXPECT_TRUE(t.s.history.redo_steps().empty());
}

TEST(Sliders, AnEffectAfterASliderMakesTheSliderResultTheBase) {
    const Picture opened = gradient_picture(30, 20);
    Session t(opened);
    adjust_brightness(t.s, t.ui, 0.5);
    const Picture darker = *t.s.working_picture;
    flip_horizontal(t.s, t.ui);
    EXPECT_EQ(*t.s.base_picture, testing::effect_of("flip_horizontal", darker));
    // The neutral factor shows the base unchanged, so this proves it holds both the darkening and
    // the flip.
    adjust_contrast(t.s, t.ui, 1.0);
    EXPECT_EQ(*t.s.working_picture, testing::effect_of("flip_horizontal", darker));
}

TEST(Sliders, DoNothingBeforeAnyPicture) {
    for (const ToneSlider& slider : TONE_SLIDERS) {
        ScriptedUi scripted;
        EditorState s;
        adjust_tone(s, scripted.callbacks(), slider, 0.1);
        EXPECT_EQ(snapshot(s), snapshot(EditorState{})) << slider.name;
        EXPECT_EQ(scripted.draws, 0) << slider.name;
    }
}

}  // namespace
}  // namespace ostrelu
