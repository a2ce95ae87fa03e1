/*
 * Checks the chain of questions add_text asks, text, then size, then colour, and the overlay it
 * stores at the end. The table feeds scripted answers and compares the full list of prompts, so a
 * question too many fails just like one too few. An overlay appears only when all three answers
 * are accepted; an unknown colour is asked again, starting from what was typed. The separate cases
 * look at the size bounds and at adding to an open picture.
 */
#include <gtest/gtest.h>

#include <limits>

#include <optional>
#include <string>
#include <vector>

#include "document/history_commands.h"
#include "overlays/add.h"
#include "support/overlays.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::ScriptedUi;
using testing::snapshot;
using Prompt = std::vector<std::string>;  // title, prompt, starting value

// Prompts are compared as exact strings, so a change to the dialog wording has to be made here as
// well.
const Prompt TEXT_PROMPT{"文字追加", "文字を入力", ""};
const Prompt SIZE_PROMPT{"サイズ", "文字サイズを入力", "30"};
Prompt colour_prompt(const std::string& initial) {
    return {"色", "文字色を入力", initial};
}
// Asked again after an answer that names no colour.
Prompt colour_prompt_again(const std::string& initial) {
    return {"色", "色が分かりません。文字色を入力", initial};
}

// texts answers both the text and the colour questions, in the order they are asked, while
// integers answers the size. An empty optional among the answers is a cancelled dialog; an empty
// added means that no overlay may result.
struct AddTextCase {
    std::string name;
    std::vector<std::optional<std::string>> texts;
    std::vector<std::optional<int>> integers;
    std::vector<Prompt> prompts;
    std::optional<Text> added;
};

class AddText : public ::testing::TestWithParam<AddTextCase> {};

TEST_P(AddText, AsksTextSizeAndColour) {
    const AddTextCase& c = GetParam();
    ScriptedUi scripted;
    scripted.texts.assign(c.texts.begin(), c.texts.end());
    scripted.integers.assign(c.integers.begin(), c.integers.end());
    EditorState s;

    add_text(s, scripted.callbacks());

    std::vector<Prompt> prompts;
    for (const auto& p : scripted.prompts) prompts.push_back({p.title, p.prompt, p.initial});
    // Text and integer questions share one record, so this also checks the order between the two
    // kinds.
    EXPECT_EQ(prompts, c.prompts);
    if (!c.added) {
        EXPECT_TRUE(s.overlays.empty());
        return;
    }
    ASSERT_EQ(s.overlays.size(), 1u);
    EXPECT_EQ(s.overlays[0], (Overlay{*c.added, {}}));  // at (50, 50), angle 0, scale 1
}

Text text_content(std::string text, int size, std::string colour) {
    return {std::move(text), {"Arial", size}, std::move(colour)};
}

// A named value keeps {CANCEL}, one cancelled answer, easy to tell from {}, which is no answers at
// all.
const std::optional<std::string> CANCEL;

// Some rows queue answers that must stay unused: TextEmpty offers a size and SizeOutOfBounds a
// colour, yet the prompts end before them. An empty text ends the chain at once, while an empty
// colour counts as unknown and is asked again.
INSTANTIATE_TEST_SUITE_P(
    Table, AddText,
    ::testing::Values(
        AddTextCase{"AllAnswered",
                    {"こんにちは世界", "blue"},
                    {42},
                    {TEXT_PROMPT, SIZE_PROMPT, colour_prompt("red")},
                    text_content("こんにちは世界", 42, "blue")},
        AddTextCase{"JapaneseColourKeptAsTyped",
                    {"a", "赤"},
                    {30},
                    {TEXT_PROMPT, SIZE_PROMPT, colour_prompt("red")},
                    text_content("a", 30, "赤")},
        AddTextCase{"TextCancelled", {CANCEL}, {}, {TEXT_PROMPT}, std::nullopt},
        AddTextCase{"TextEmpty", {""}, {30}, {TEXT_PROMPT}, std::nullopt},
        AddTextCase{"SizeCancelled",
                    {"a", "red"},
                    {std::nullopt},
                    {TEXT_PROMPT, SIZE_PROMPT},
                    std::nullopt},
        AddTextCase{"SizeOutOfBounds", {"a", "red"}, {0}, {TEXT_PROMPT, SIZE_PROMPT}, std::nullopt},
        AddTextCase{"ColourCancelled",
                    {"a", CANCEL},
                    {30},
                    {TEXT_PROMPT, SIZE_PROMPT, colour_prompt("red")},
                    std::nullopt},
        AddTextCase{"UnknownColourAskedAgainWithWhatWasTyped",
                    {"a", "redd", "bleu", "blue"},
                    {30},
                    {TEXT_PROMPT, SIZE_PROMPT, colour_prompt("red"), colour_prompt_again("redd"),
                     colour_prompt_again("bleu")},
                    text_content("a", 30, "blue")},
        AddTextCase{"UnknownColourThenCancelled",
                    {"a", "", CANCEL},
                    {30},
                    {TEXT_PROMPT, SIZE_PROMPT, colour_prompt("red"), colour_prompt_again("")},
                    std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(AddText, AsksForASizeFromOneWithNoUpperBound) {
    ScriptedUi scripted;
    scripted.texts = {"a", "red"};
    // A copy that is not const, so that ask_integer can be replaced while the other callbacks stay
    // scripted.
    Callbacks ui = scripted.callbacks();
    // Both start at 0, which is neither expected bound, so the checks fail if the size is never
    // asked.
    int lowest = 0;
    int highest = 0;
    ui.ask_integer = [&](const std::string&, const std::string&, int, int low, int high) {
        lowest = low;
        highest = high;
        return std::optional<int>(250000);
    };
    EditorState s;

    add_text(s, ui);

    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, std::numeric_limits<int>::max());
    ASSERT_EQ(s.overlays.size(), 1u);
    EXPECT_EQ(std::get<Text>(s.overlays[0].kind).font.size, 250000);
}

TEST(AddText, OnAPictureRedrawsAndRecordsNoStep) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, solid_picture(10, 10, {0, 0, 0, 255}));
    s.overlays.push_back(testing::text_overlay(50, 50));
    const testing::StateSnapshot before = snapshot(s);
    scripted.texts = {"b", "white"};
    scripted.integers = {12};

    add_text(s, ui);

    ASSERT_EQ(s.overlays.size(), 2u);
    EXPECT_EQ(std::get<Text>(s.overlays[1].kind).text, "b");  // newest last
    EXPECT_EQ(s.overlays[0], before.overlays[0]);
    // One draw for the opening and one for add_text; the overlay pushed directly into the list
    // causes none.
    EXPECT_EQ(scripted.draws, 2);
    EXPECT_EQ(snapshot(s.history), before.history);
    // The new text lives in the overlay list alone and is not painted into the picture.
    EXPECT_EQ(s.working_picture, before.working_picture);
    EXPECT_EQ(s.history.last(), before.history.last);
}

}  // namespace
}  // namespace ostrelu
