/*
 * Drives on_click, on_drag and on_release and checks what a press takes hold of and what dragging
 * does to it. The press picks the item and the mode and stores the pointer, each motion applies
 * the distance from the stored pointer and moves that pointer along, and the release drops the
 * item and the mode. All of this passes through s.gesture, so the handlers depend on being called
 * in that order. A held overlay changes its placement and a held picture changes picture_offset;
 * neither adds a history step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/history_commands.h"
#include "overlays/gestures.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::ScriptedUi;
using testing::snapshot;
using testing::stamp_overlay;
using testing::text_overlay;

// held is the expected content of the gesture: an index into overlays, the picture, or nothing.
// With picture false no picture is opened, which is the only way for a press to hold nothing.
struct HitCase {
    std::string name;
    std::vector<Overlay> overlays;
    bool picture;
    Point press;
    HeldItem held;
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, HoldsTheTopmostOverlayUnderThePointer) {
    const HitCase& c = GetParam();
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    if (c.picture) start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    s.overlays = c.overlays;

    on_click(s, ui, c.press, false, false);

    EXPECT_EQ(s.gesture.item, c.held);
    if (std::holds_alternative<std::monostate>(c.held)) {
        // Everything except the mode must have its default value, so a press that holds nothing
        // does not store its position either.
        EXPECT_EQ(s.gesture, Gesture{.mode = GestureMode::move});
    } else {
        // The press position is where the first motion measures its distance from.
        EXPECT_EQ(s.gesture.pointer, c.press);
        EXPECT_EQ(s.gesture.mode, GestureMode::move);
    }
    EXPECT_EQ(s.overlays, c.overlays);
}

// Fixes the scale and the angle for the table. At scale 3.0 a stamp 20 wide is drawn 60 wide, so a
// hit test that followed the drawing would disagree with the rows below.
Overlay scaled_turned(Overlay o) {
    return testing::scaled_turned(std::move(o), 3.0, 45);
}

const HeldItem BG = HeldPicture{};
const HeldItem NONE = std::monostate{};

// A text's position is the centre of its box: at (50, 50) it covers x from 0 to 100 and y from 20
// to 80, so (99, 79) hits and (100, 50) does not. A stamp's position is its top-left corner: 20 x
// 10 at (50, 50) reaches to (70, 60), which still hits. (90, 70) lies in the text's box only, so
// the lower overlay is held there.
INSTANTIATE_TEST_SUITE_P(
    Table, HitTest,
    ::testing::Values(
        // A text's box is 100 x 60 around its centre, edges excluded.
        HitCase{"TextInnerCorner", {text_overlay(50, 50)}, true, {99, 79}, HeldOverlay{0}},
        HitCase{"TextOtherInnerCorner", {text_overlay(50, 50)}, true, {1, 21}, HeldOverlay{0}},
        HitCase{"TextRightEdge", {text_overlay(50, 50)}, true, {100, 50}, BG},
        HitCase{"TextBottomEdge", {text_overlay(50, 50)}, true, {50, 80}, BG},
        HitCase{"TextLeftEdge", {text_overlay(50, 50)}, true, {0, 50}, BG},
        // A stamp's box is its own size, edges included.
        HitCase{"StampTopLeft", {stamp_overlay(50, 50, 20, 10)}, true, {50, 50}, HeldOverlay{0}},
        HitCase{
            "StampBottomRight", {stamp_overlay(50, 50, 20, 10)}, true, {70, 60}, HeldOverlay{0}},
        HitCase{"StampRightOfEdge", {stamp_overlay(50, 50, 20, 10)}, true, {71, 55}, BG},
        HitCase{"StampBelowEdge", {stamp_overlay(50, 50, 20, 10)}, true, {60, 61}, BG},
        HitCase{"StampLeftOfEdge", {stamp_overlay(50, 50, 20, 10)}, true, {49, 55}, BG},
        // Neither scale nor angle changes the boxes.
        HitCase{"ScaledStamp", {scaled_turned(stamp_overlay(50, 50, 20, 10))}, true, {75, 55}, BG},
        HitCase{"ScaledText", {scaled_turned(text_overlay(50, 50))}, true, {100, 50}, BG},
        // Topmost first: the later overlay wins where both lie.
        HitCase{"StampOverText",
                {text_overlay(50, 50), stamp_overlay(50, 50, 20, 10)},
                true,
                {55, 55},
                HeldOverlay{1}},
        HitCase{"TextOverStamp",
                {stamp_overlay(50, 50, 20, 10), text_overlay(50, 50)},
                true,
                {55, 55},
                HeldOverlay{1}},
        HitCase{"OnlyTheLowerOneThere",
                {text_overlay(50, 50), stamp_overlay(50, 50, 20, 10)},
                true,
                {90, 70},
                HeldOverlay{0}},
        HitCase{"NewestOfThreeAlike",
                {text_overlay(50, 50), text_overlay(50, 50), text_overlay(50, 50)},
                true,
                {50, 50},
                HeldOverlay{2}},
        // Outside the picture's area the picture is still held.
        HitCase{"FarOutside", {}, true, {5000, -300}, BG},
        // Before any picture: invisible overlays can be held, nothing else.
        HitCase{"NoPictureInsideText", {text_overlay(50, 50)}, false, {60, 60}, HeldOverlay{0}},
        HitCase{"NoPictureBesideText", {text_overlay(50, 50)}, false, {200, 200}, NONE},
        HitCase{"NoPictureNoOverlays", {}, false, {50, 50}, NONE}),
    [](const auto& row) { return row.param.name; });

// Each row gives the whole expected placement, so it also states what the drag must leave alone.
struct GestureCase {
    std::string name;
    bool shift;
    bool control;
    std::vector<Point> motions;  // after a press at (60, 60) on a text at (50, 50)
    Point position;
    double scale;
    int angle;
};

class GestureDrag : public ::testing::TestWithParam<GestureCase> {};

TEST_P(GestureDrag, ChangesTheHeldOverlayPerMotionEvent) {
    const GestureCase& c = GetParam();
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    s.overlays = {text_overlay(50, 50)};
    // Opening the picture has already drawn, so only the difference counts.
    const int draws_before = scripted.draws;

    // The modifiers are passed with the press alone, which fixes the mode for the entire drag.
    on_click(s, ui, {60, 60}, c.shift, c.control);
    for (Point p : c.motions) on_drag(s, ui, p);
    on_release(s, ui);

    const Placement& o = s.overlays.at(0).placement;
    EXPECT_EQ(o.position, c.position);
    // Repeated factors are not exact in floating point: 1.1 x 1.1 is only close to 1.21.
    EXPECT_NEAR(o.scale, c.scale, 1e-12);
    EXPECT_EQ(o.angle, c.angle);
    EXPECT_EQ(s.picture_offset, (Point{0, 0}));
    // Each motion draws once, even one that changes nothing, such as a sideways Shift-drag. The
    // press and the release draw nothing.
    EXPECT_EQ(scripted.draws - draws_before, static_cast<int>(c.motions.size()));
    EXPECT_EQ(s.history.steps().size(), 1u);
    // Release lets go and forgets the mode, but keeps the last pointer.
    EXPECT_EQ(s.gesture.item, HeldItem{});
    EXPECT_EQ(s.gesture.mode, GestureMode::none);
    // PressOnly has no motions, and calling back() on an empty vector is undefined, so the press
    // position stands in.
    const Point last = c.motions.empty() ? Point{60, 60} : c.motions.back();
    EXPECT_EQ(s.gesture.pointer, last);
}

// With Shift, each motion multiplies the scale by 1 + dy / 100 and holds the result at 0.1 or
// more: 10 down gives 1.1, and 150 up would give -0.5 and ends at 0.1. The floor applies to the
// scale, not to the factor, since from 0.1 another 10 up would give 0.09. With Control, each pixel
// to the right adds one degree, and a turn to the left goes negative, so 30 left is -30 and not
// 330.
INSTANTIATE_TEST_SUITE_P(
    Table, GestureDrag,
    ::testing::Values(
        GestureCase{"Move", false, false, {{70, 65}, {80, 40}}, {70, 30}, 1.0, 0},
        GestureCase{"PressOnly", false, false, {}, {50, 50}, 1.0, 0},
        GestureCase{"ShiftDown10", true, false, {{60, 70}}, {50, 50}, 1.1, 0},
        GestureCase{"ShiftUp10", true, false, {{60, 50}}, {50, 50}, 0.9, 0},
        GestureCase{"ShiftUp90Floors", true, false, {{60, -30}}, {50, 50}, 0.1, 0},
        GestureCase{"ShiftUp150Floors", true, false, {{60, -90}}, {50, 50}, 0.1, 0},
        GestureCase{"ShiftTwoEventsCompound", true, false, {{60, 70}, {60, 80}}, {50, 50}, 1.21, 0},
        GestureCase{"ShiftNoUpperBound", true, false, {{60, 1060}}, {50, 50}, 11.0, 0},
        GestureCase{"ShiftSidewaysKeepsScale", true, false, {{160, 60}}, {50, 50}, 1.0, 0},
        GestureCase{
            "ShiftFromFloorStaysAtFloor", true, false, {{60, -40}, {60, -50}}, {50, 50}, 0.1, 0},
        GestureCase{"ShiftWinsOverControl", true, true, {{90, 70}}, {50, 50}, 1.1, 0},
        GestureCase{"ControlRight90", false, true, {{150, 60}}, {50, 50}, 1.0, 90},
        GestureCase{"ControlLeft30", false, true, {{30, 60}}, {50, 50}, 1.0, -30},
        GestureCase{"ControlVerticalKeepsAngle", false, true, {{60, 160}}, {50, 50}, 1.0, 0}),
    [](const auto& row) { return row.param.name; });

TEST(Pan, MovesThePictureWithoutBoundsWhateverTheModifiers) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    s.overlays = {text_overlay(50, 50)};

    // Far outside the 100 x 100 picture, with both modifiers held.
    on_click(s, ui, {500, 500}, true, true);
    on_drag(s, ui, {400, 550});
    EXPECT_EQ(s.picture_offset, (Point{-100, 50}));
    // Measured from the last motion at (400, 550): the step of (-20400, 29450) is added to (-100,
    // 50).
    on_drag(s, ui, {-20000, 30000});
    EXPECT_EQ(s.picture_offset, (Point{-20500, 29500}));
    EXPECT_EQ(s.gesture.item, HeldItem{HeldPicture{}});
    on_release(s, ui);

    // Panning moves only the picture's offset; overlays keep their own positions.
    EXPECT_EQ(s.overlays.at(0).placement.position, (Point{50, 50}));
    EXPECT_EQ(s.history.steps().size(), 1u);
}

TEST(Drag, WithNothingHeldChangesAndDrawsNothing) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    s.overlays = {text_overlay(50, 50)};
    on_click(s, ui, {60, 60}, false, false);
    on_release(s, ui);
    const testing::StateSnapshot before = snapshot(s);
    const int draws = scripted.draws;

    // The release kept the pointer at (60, 60), so a drag that ignored the empty hold would shift
    // something by 240.
    on_drag(s, ui, {300, 300});

    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, draws);
}

TEST(Drag, OfAnOverlayThatIsGoneDoesNothing) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(100, 100, {255, 255, 255, 255}));
    s.overlays = {text_overlay(50, 50)};
    on_click(s, ui, {60, 60}, false, false);
    // The gesture still holds index 0, which no longer exists in the list, so the drag must not
    // use it.
    s.overlays.clear();  // as flattening or reset would
    const testing::StateSnapshot before = snapshot(s);

    on_drag(s, ui, {300, 300});

    EXPECT_EQ(snapshot(s), before);
}

TEST(Drag, BeforeAnyPictureMovesTheInvisibleOverlay) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    s.overlays = {text_overlay(50, 50)};

    on_click(s, ui, {60, 60}, false, false);
    on_drag(s, ui, {70, 90});

    // The motion of (10, 30) is applied as usual; only the drawing is left out while there is no
    // picture.
    EXPECT_EQ(s.overlays[0].placement.position, (Point{60, 80}));
    EXPECT_EQ(scripted.draws, 0);
    EXPECT_FALSE(s.working_picture);
}

// Every motion redraws, so a drag must not remake the reduced display copy of
// a large picture that it leaves unchanged.
TEST(Drag, ReusesTheDisplayCopy) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    const Picture photo = testing::gradient_picture(1600, 1200);
    start_afresh(s, ui, photo);
    s.overlays = {text_overlay(50, 50), stamp_overlay(300, 300, 40, 40)};
    // Compares the address of the pixels, not their content, because a remade copy would look the
    // same.
    const auto* display_pixels = scripted.display.copy_of(photo)->pixels.get();
    // Makes sure the photo is large enough to get a separate display copy; if both shared their
    // pixels, the check at the end would prove nothing about reuse.
    ASSERT_NE(display_pixels, photo.pixels.get());

    // The three drags cover the different kinds of change: moving the text, scaling the stamp with
    // Shift, and panning from a point outside both overlays.
    on_click(s, ui, {50, 50}, false, false);
    on_drag(s, ui, {60, 70});
    on_release(s, ui);
    on_click(s, ui, {310, 310}, true, false);
    on_drag(s, ui, {310, 330});
    on_release(s, ui);
    on_click(s, ui, {700, 500}, false, false);
    on_drag(s, ui, {600, 550});
    on_release(s, ui);

    EXPECT_EQ(scripted.display.copy_of(photo)->pixels.get(), display_pixels);
    // The full-size pixels are also still the same buffer, since placements and the offset are
    // kept apart from the picture.
    EXPECT_EQ(s.working_picture->pixels.get(), photo.pixels.get());
    EXPECT_EQ(s.picture_offset, (Point{-100, 50}));
    // One draw for the opening and one for each of the three motions.
    EXPECT_EQ(scripted.draws, 4);
}

}  // namespace
}  // namespace ostrelu
