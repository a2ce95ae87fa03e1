#include <gtest/gtest.h>

#include <string>

#include "document/flatten.h"
#include "document/history_commands.h"
#include "overlays/gestures.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"

namespace ostrelu {
namespace {

using testing::ScriptedUi;
using testing::stamp_overlay;
using testing::text_overlay;

constexpr Rgba WHITE{255, 255, 255, 255};

struct Ink {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive; right < left when there is no ink
    int bottom = -1;
    bool empty() const { return right < left; }
};

// The box around every pixel that is not white.
Ink ink_of(const Picture& p) {
    Ink ink{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.pixel(x, y) != WHITE) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

struct Flattening {
    ScriptedUi scripted;
    Callbacks ui = scripted.callbacks();
    EditorState s;

    explicit Flattening(const Picture& picture) { start_afresh(s, ui, picture); }
    Flattening() : Flattening(solid_picture(800, 600, WHITE)) {}

    void drag(Point from, Point to, bool shift, bool control) {
        on_click(s, ui, from, shift, control);
        on_drag(s, ui, to);
        on_release(s, ui);
    }
    Picture flattened() {
        commit_objects(s, ui);
        return *s.working_picture;
    }
};

TEST(Flattened, StampTurnedByAControlDragOf90IsAQuarterTurnCounterClockwise) {
    const Picture stamp = testing::gradient_picture(30, 20);
    Flattening f;
    f.s.overlays = {stamp_overlay(50, 50, stamp)};
    f.drag({60, 60}, {150, 60}, false, true);
    ASSERT_EQ(f.s.overlays[0].placement.angle, 90);

    const Picture out = f.flattened();

    // The top-right corner comes to the top-left; the frame becomes 20 x 30.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(out.pixel(50 + x, 50 + y), stamp.pixel(29 - y, x)) << x << "," << y;
    const Ink ink = ink_of(out);
    EXPECT_EQ(ink.left, 50);
    EXPECT_EQ(ink.top, 50);
    EXPECT_EQ(ink.right, 69);
    EXPECT_EQ(ink.bottom, 79);
}

TEST(Flattened, StampMovedAndScaledByDrags) {
    const Picture stamp = solid_picture(40, 20, {0, 0, 255, 255});
    Flattening f;
    f.s.overlays = {stamp_overlay(50, 50, stamp)};
    f.drag({55, 55}, {155, 255}, false, false);   // to (150, 250)
    f.drag({155, 255}, {155, 305}, true, false);  // scale 1.5

    const Ink ink = ink_of(f.flattened());

    EXPECT_EQ(ink.left, 150);
    EXPECT_EQ(ink.top, 250);
    EXPECT_EQ(ink.right - ink.left + 1, 60);
    EXPECT_EQ(ink.bottom - ink.top + 1, 30);
}

TEST(Flattened, PanLosesTheLeftColumnsAndLeavesAWhiteBandOnTop) {
    const Picture photo = testing::gradient_picture(900, 700);
    Flattening f(photo);
    f.drag({400, 400}, {300, 450}, false, false);
    ASSERT_EQ(f.s.picture_offset, (Point{-100, 50}));

    const Picture out = f.flattened();

    ASSERT_EQ(out.width, 800);
    ASSERT_EQ(out.height, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            ASSERT_EQ(out.pixel(x, y), y < 50 ? WHITE : photo.pixel(x + 100, y - 50))
                << x << "," << y;
    EXPECT_EQ(f.s.picture_offset, (Point{0, 0}));
}

// Text is placed by its left edge and the top of its line, so moving it moves
// the ink by exactly as much, and nothing is drawn left of or above it.
TEST(Flattened, TextHasItsLeftEdgeAtXAndItsLineTopAtY) {
    Flattening at_100;
    at_100.s.overlays = {text_overlay(100, 100, "Hg", 40, "black")};
    const Ink a = ink_of(at_100.flattened());

    Flattening at_130;
    at_130.s.overlays = {text_overlay(100, 100, "Hg", 40, "black")};
    at_130.drag({100, 100}, {130, 90}, false, false);
    const Ink b = ink_of(at_130.flattened());

    ASSERT_FALSE(a.empty());
    EXPECT_GE(a.left, 100);
    EXPECT_LE(a.left, 100 + 6);  // the H's left side bearing
    EXPECT_GE(a.top, 100);
    EXPECT_LE(a.top, 100 + 15);  // between the ascender line and the cap height
    EXPECT_GT(a.bottom - a.top, 30);
    EXPECT_EQ(b.left - a.left, 30);
    EXPECT_EQ(b.top - a.top, -10);
}

// A Shift-drag of 50 px makes a 30 px text exactly a 45 px one, and its turn
// changes nothing.
TEST(Flattened, TextScaledByAShiftDragIsDrawnLarger) {
    Flattening dragged;
    dragged.s.overlays = {text_overlay(100, 100, "Ab", 30)};
    dragged.drag({100, 100}, {100, 150}, true, false);
    dragged.drag({100, 100}, {190, 100}, false, true);
    ASSERT_DOUBLE_EQ(dragged.s.overlays[0].placement.scale, 1.5);
    ASSERT_EQ(dragged.s.overlays[0].placement.angle, 90);

    Flattening direct;
    direct.s.overlays = {text_overlay(100, 100, "Ab", 45)};

    const Picture out = dragged.flattened();
    EXPECT_EQ(out, direct.flattened());
    EXPECT_FALSE(ink_of(out).empty());
}

// Shift-drags have no upper bound: a text scaled far beyond the largest size
// a font engine draws still flattens, and the picture holds what the frame
// shows of it: nothing of a text grown a billionfold from (400, 300), whose
// first glyph starts far right of the frame, and all red inside the left stem
// of an "H" grown to 79860 pixels (from 0.08 to 0.17 em, below 0.22 em).
TEST(Flattened, TextScaledWithoutBoundByShiftDragsFlattens) {
    Flattening huge;
    huge.s.overlays = {text_overlay(400, 300, "Hi", 30)};
    for (int drag = 0; drag < 14; ++drag) huge.drag({400, 300}, {400, 800}, true, false);
    ASSERT_GT(huge.s.overlays[0].placement.scale, 1e9);
    EXPECT_TRUE(ink_of(huge.flattened()).empty());
    EXPECT_TRUE(huge.s.overlays.empty());

    Flattening large;
    large.s.overlays = {text_overlay(-8000, -30000, "Hi", 30)};
    large.drag({-8000, -30000}, {-8000, -29000}, true, false);
    large.drag({-8000, -30000}, {-8000, -29900}, true, false);
    large.drag({-8000, -30000}, {-8000, -29000}, true, false);
    large.drag({-8000, -30000}, {-8000, -29000}, true, false);
    ASSERT_NEAR(large.s.overlays[0].placement.scale, 2662.0, 1e-9);  // 79860 pixels
    const Picture out = large.flattened();
    for (const Point p :
         {Point{0, 0}, Point{799, 0}, Point{400, 300}, Point{0, 599}, Point{799, 599}})
        EXPECT_EQ(out.pixel(p.x, p.y), (Rgba{255, 0, 0, 255})) << p.x << "," << p.y;
}

TEST(Flattened, JapaneseTextComesOutAsGlyphs) {
    const auto draw = [](const std::string& text) {
        Flattening f;
        f.s.overlays = {text_overlay(100, 100, text, 40)};
        return f.flattened();
    };
    const Picture sun = draw("日");
    const Picture book = draw("本");

    const Ink ink = ink_of(sun);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.right - ink.left, 10);
    EXPECT_GT(ink.bottom - ink.top, 20);
    // A missing-glyph box would look the same for both characters.
    EXPECT_NE(sun, book);
}

}  // namespace
}  // namespace ostrelu
