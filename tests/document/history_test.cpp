/*
 * Checks how undo, redo, revert_last, reset and new edits move pictures through the history.
 * Pictures are told apart by a number stored in their red channel, so whole step lists compare as
 * plain integers. Each table row opens step 0, records some edits, runs its commands and checks
 * the working picture, both step lists, the last state and the offset. Separate tests cover an
 * editor without a picture, a full reset, the base picture and the sharing of pixel buffers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/history_commands.h"
#include "support/fixtures.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::ScriptedUi;
using testing::snapshot;

// A picture told apart from the others by its colour alone.
Picture step_picture(int n) {
    // `n` must stay within 0 to 255: 256 would wrap to 0 and look like the opened picture.
    return solid_picture(3, 2, {static_cast<std::uint8_t>(n), 0, 0, 255});
}

int step_of(const Picture& p) {
    return p.pixel(0, 0).r;
}
int step_of(const Step& p) {
    return step_of(picture_of(p));
}

// Keeps the order of the list, so the comparisons check the order of the steps and not just which
// ones are there.
std::vector<int> steps_of(const std::vector<Step>& pictures) {
    std::vector<int> out;
    for (const Step& p : pictures) out.push_back(step_of(p));
    return out;
}

// Opens step 0 as a fresh picture, then records steps 1..n.
void record_steps(EditorState& s, const Callbacks& ui, int n) {
    // Opening counts as a step of its own, so n edits make n + 1 pictures before the limit drops
    // any.
    start_afresh(s, ui, step_picture(0));
    for (int i = 1; i <= n; ++i) commit_edit(s, ui, {step_picture(i)});
}

struct HistoryCase {
    std::string name;
    // The edits made after opening: 3 means that steps 0 to 3 exist.
    int steps;
    std::function<void(EditorState&, const Callbacks&)> act;
    int shown;                 // the step the working picture shows
    std::vector<int> history;  // the steps in `history`, oldest first
    // In the order they were undone, so the next one to redo is at the end.
    std::vector<int> redo;     // the steps on `redo_stack`
    // The step that revert_last swaps with the working picture. An edit sets it to the new step,
    // while undo and redo leave it alone: after 3 edits and one undo, step 2 is shown and this is
    // still 3.
    int last_state;
    // The offset starts at {7, 9}. An undo that moves clears it; redo and revert_last keep it.
    Point offset;
};

class HistoryRules : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryRules, LeaveTheExpectedSteps) {
    const HistoryCase& c = GetParam();
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    record_steps(s, ui, c.steps);
    // Set after the edits, so that only the commands of the row can change it.
    s.picture_offset = {7, 9};
    c.act(s, ui);

    EXPECT_EQ(step_of(*s.working_picture), c.shown);
    EXPECT_EQ(steps_of(s.history.steps()), c.history);
    EXPECT_EQ(steps_of(s.history.redo_steps()), c.redo);
    EXPECT_EQ(step_of(*s.history.last()), c.last_state);
    EXPECT_EQ(s.picture_offset, c.offset);
    // The limit holds for both lists together, since an undo merely moves a step from one to the
    // other.
    EXPECT_LE(s.history.steps().size() + s.history.redo_steps().size(), MAX_HISTORY);
}

// Both ends are included: range(1, 20) has twenty entries.
std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

// Also with both ends: range_down(20, 2) is the redo list after nineteen undos, with step 20
// undone first.
std::vector<int> range_down(int first, int last) {
    std::vector<int> out;
    for (int i = first; i >= last; --i) out.push_back(i);
    return out;
}

auto times(int n, void (*command)(EditorState&, const Callbacks&)) {
    return [n, command](EditorState& s, const Callbacks& ui) {
        for (int i = 0; i < n; ++i) command(s, ui);
    };
}

// Twenty edits make 21 pictures, one too many, so step 0 is dropped. Of 25 undos only 19 then do
// anything, because the oldest step kept, 1, must stay as the one shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRules,
    ::testing::Values(
        HistoryCase{"UndoRedoDoNothingRightAfterOpen", 0, times(1, undo), 0, {0}, {}, 0, {7, 9}},
        HistoryCase{"RedoDoesNothingRightAfterOpen", 0, times(1, redo), 0, {0}, {}, 0, {7, 9}},
        HistoryCase{"BackRightAfterAStepShowsTheSame",
                    2,
                    times(1, revert_last),
                    2,
                    {0, 1, 2},
                    {},
                    2,
                    {7, 9}},
        HistoryCase{"TwentyOneStepsKeepTheLatestTwenty",
                    20,
                    [](EditorState&, const Callbacks&) {},
                    20,
                    range(1, 20),
                    {},
                    20,
                    {7, 9}},
        HistoryCase{"UndoGoesBackNineteenTimesAtMost",
                    20,
                    times(25, undo),
                    1,
                    {1},
                    range_down(20, 2),
                    20,
                    {0, 0}},
        HistoryCase{"UndoTwiceRedoTwiceComesBack",
                    3,
                    [](EditorState& s, const Callbacks& ui) {
                        undo(s, ui);
                        undo(s, ui);
                        // Set between the undos and the redos, to show that redo leaves the offset
                        // alone.
                        s.picture_offset = {4, 4};
                        redo(s, ui);
                        redo(s, ui);
                    },
                    3,
                    {0, 1, 2, 3},
                    {},
                    3,
                    {4, 4}},
        HistoryCase{"AStepAfterUndoEmptiesRedo",
                    3,
                    [](EditorState& s, const Callbacks& ui) {
                        undo(s, ui);
                        // Number 9 cannot be mistaken for the undone step 3, which the redo below
                        // must no longer find.
                        commit_edit(s, ui, {step_picture(9)});
                        redo(s, ui);
                    },
                    9,
                    {0, 1, 2, 9},
                    {},
                    9,
                    {0, 0}},
        HistoryCase{"BackAfterUndoBringsBackTheLatestStep",
                    3,
                    [](EditorState& s, const Callbacks& ui) {
                        undo(s, ui);
                        // Shows step 3 again without moving any step: the history still ends at 2,
                        // and 3 stays on the redo list.
                        revert_last(s, ui);
                    },
                    3,
                    {0, 1, 2},
                    {3},
                    2,
                    {0, 0}},
        HistoryCase{"BackTwiceRestores",
                    3,
                    [](EditorState& s, const Callbacks& ui) {
                        undo(s, ui);
                        s.picture_offset = {5, 6};
                        revert_last(s, ui);
                        // The second call swaps the same two pictures back: 2 is shown, then 3,
                        // then 2 again.
                        revert_last(s, ui);
                    },
                    2,
                    {0, 1, 2},
                    {3},
                    3,
                    {5, 6}}),
    [](const auto& p) { return p.param.name; });

// start_afresh is not called, so there is no step at all. The overlay makes sure that there is
// something the commands could wrongly touch.
TEST(History, NothingActsBeforeAPictureExists) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    s.overlays.push_back(testing::text_overlay(50, 50, "hi"));
    const testing::StateSnapshot before = snapshot(s);
    undo(s, ui);
    redo(s, ui);
    revert_last(s, ui);
    EXPECT_EQ(snapshot(s), before);
    EXPECT_EQ(scripted.draws, 0);
}

// Every part that reset should clear is first given a value of its own, so none of the checks
// passes merely because it was empty already.
TEST(History, ResetStartsOverOnWhiteAndDropsOverlays) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    record_steps(s, ui, 3);
    undo(s, ui);
    s.picture_offset = {3, 3};
    s.overlays.push_back(testing::text_overlay(50, 50, "hi"));
    s.gesture.mode = GestureMode::move;
    reset_all(s, ui);

    const Picture white = solid_picture(800, 600, {255, 255, 255, 255});
    EXPECT_EQ(*s.base_picture, white);
    EXPECT_EQ(*s.working_picture, white);
    EXPECT_EQ(picture_of(*s.history.last()), white);
    // Reset does not become a further step that Undo could go back from: the white canvas is the
    // only step left.
    ASSERT_EQ(s.history.steps().size(), 1u);
    EXPECT_EQ(picture_of(s.history.steps()[0]), white);
    EXPECT_TRUE(s.history.redo_steps().empty());
    EXPECT_TRUE(s.overlays.empty());
    EXPECT_EQ(s.picture_offset, (Point{0, 0}));
    EXPECT_EQ(s.gesture.mode, GestureMode::move);  // the gesture record is not touched
    // The display must already hold a copy of the new white picture, so the canvas was redrawn
    // after the state had changed.
    EXPECT_EQ(scripted.display.copy_of(*s.working_picture)->width, 800);
}

// Undo moves the working picture to step 1, while the base picture stays at 2, the latest edit.
TEST(History, UndoLeavesTheBasePicture) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    record_steps(s, ui, 2);
    undo(s, ui);
    EXPECT_EQ(step_of(*s.base_picture), 2);
    EXPECT_EQ(step_of(*s.working_picture), 1);
}

TEST(Picture, CopiesShareThePixelsAndSnapshotsNeverChange) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, testing::gradient_picture(40, 30));
    // Opening holds one pixel buffer for all four pictures.
    EXPECT_EQ(s.base_picture->data(), s.working_picture->data());
    EXPECT_EQ(picture_of(s.history.steps()[0]).data(), picture_of(*s.history.last()).data());
    // Made afresh, so it does not share the buffer under test and would reveal an edit that wrote
    // into the stored step.
    const Picture snapshot_copy = testing::gradient_picture(40, 30);
    commit_edit(s, ui, {step_picture(5)});
    EXPECT_EQ(picture_of(s.history.steps()[0]), snapshot_copy);
}

}  // namespace
}  // namespace ostrelu
