// The history keeps its pictures as recipes and lets pixels go: whatever it
// let go, every command must give the same pictures, bit for bit, as a history
// that keeps every picture.
#include "document/steps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/edits.h"
#include "document/flatten.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/history_internals.h"
#include "support/named_commands.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

using testing::apply_blur;
using testing::apply_sepia;
using testing::apply_sharpen;
using testing::flip_horizontal;
using testing::ScriptedUi;
using testing::snapshot;
using testing::write_file;

// A JPEG is smaller than its pixels, so the history keeps its bytes and
// decodes them again.
std::string photo_file(const testing::TempDir& dir, const std::string& name, int seed) {
    return testing::picture_file(dir, name, testing::gradient_picture(64 + seed, 48));
}

// Two editors given the same commands: one keeps every picture, the other
// keeps as few as it may.
std::vector<Picture> pictures_of(const std::vector<Step>& steps) {
    std::vector<Picture> pictures;
    for (const Step& step : steps) pictures.push_back(picture_of(step));
    return pictures;
}

// A third one keeps as few as well, but makes the pictures of the next steps
// on its own thread while the commands go on.
struct Twins {
    testing::TempDir dir;
    ScriptedUi scripted;
    Callbacks ui = scripted.callbacks();
    EditorState full;
    EditorState lean;
    EditorState ahead;
    int let_go = 0;  // commands after which the lean one held fewer pictures

    Twins() {
        HistoryInternals::use_cache(full.history, unbounded_step_cache());
        HistoryInternals::use_cache(lean.history, step_cache_with_budget(0));
        HistoryInternals::use_cache(ahead.history, step_cache_with_budget(0));
        HistoryInternals::prepare_ahead(ahead.history);
    }

    void run(const std::string& command) {
        for (EditorState* s : {&full, &lean, &ahead}) {
            scripted.open_paths = {photo_file(dir, "photo.jpg", command == "open2" ? 7 : 0)};
            apply(*s, command);
        }
        int held = 0;
        for (const Step& step : lean.history.steps()) held += step.node->held.pixels ? 1 : 0;
        if (held < static_cast<int>(lean.history.steps().size())) ++let_go;
    }

    // A one-click effect by its name, a tone slider by its name and value
    // ("adjust_contrast 0.5"), or one of the other commands below.
    void apply(EditorState& s, const std::string& c) {
        for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
            if (c == effect.name) return apply_effect(s, ui, effect);
        for (const ToneSlider& slider : TONE_SLIDERS)
            if (c.starts_with(std::string(slider.name) + " "))
                return adjust_tone(s, ui, slider, std::stod(c.substr(c.find(' ') + 1)));
        static const std::map<std::string, std::function<void(EditorState&, const Callbacks&)>>
            commands = {
                {"open", open_image},
                {"open2", open_image},
                {"reset", reset_all},
                {"undo", undo},
                {"redo", redo},
                {"back", revert_last},
                {"flatten", commit_objects},
                {"pan", [](EditorState& e, const Callbacks&) { e.picture_offset = {-7, 5}; }},
            };
        commands.at(c)(s, ui);
    }

    // Empty when the editor shows the same pictures as the full one; this
    // leaves the history's thread running.
    std::string shown_difference(const EditorState& other) const {
        if (!(full.working_picture == other.working_picture)) return "working pictures differ";
        if (!(full.base_picture == other.base_picture)) return "base pictures differ";
        return {};
    }

    // Empty when the editor shows, keeps and can go back to the same pictures
    // as the full one.
    std::string difference(const EditorState& other) const {
        if (std::string shown = shown_difference(other); !shown.empty()) return shown;
        HistoryInternals::settle(other.history);
        if (!(pictures_of({*full.history.last()}) == pictures_of({*other.history.last()})))
            return "last-state pictures differ";
        if (!(pictures_of(full.history.steps()) == pictures_of(other.history.steps())))
            return "histories differ";
        if (!(pictures_of(full.history.redo_steps()) == pictures_of(other.history.redo_steps())))
            return "redo stacks differ";
        return {};
    }
};

struct Sequence {
    const char* name;
    std::vector<std::string> commands;
};

std::vector<std::string> repeated(const std::vector<std::string>& commands, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), commands.begin(), commands.end());
    return out;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every one-click effect and every slider in turn, then all the way back and forth.
std::vector<std::string> every_effect_and_slider() {
    std::vector<std::string> out = {"open"};
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS) out.push_back(effect.name);
    for (const ToneSlider& slider : TONE_SLIDERS)
        for (const char* factor : {" 0.3", " 1.7"})
            out.push_back(slider.name + std::string(factor));
    const int steps = static_cast<int>(out.size()) - 1;
    return joined({out, repeated({"undo"}, steps), repeated({"redo"}, steps), {"back", "undo"}});
}

class StepsMadeAgain : public ::testing::TestWithParam<Sequence> {};

TEST_P(StepsMadeAgain, GiveTheSamePicturesAsKeptOnes) {
    Twins twins;
    const std::vector<std::string>& commands = GetParam().commands;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        twins.run(commands[i]);
        ASSERT_EQ(twins.difference(twins.lean), "")
            << "after command " << i << " (" << commands[i] << ")";
        // Each command pauses the thread making pictures ahead, mid-work or not.
        ASSERT_EQ(twins.shown_difference(twins.ahead), "")
            << "made ahead, after command " << i << " (" << commands[i] << ")";
    }
    EXPECT_GT(twins.let_go, 0) << "the lean history never let a picture go";
    EXPECT_EQ(twins.difference(twins.ahead), "") << "made ahead, at the end";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, StepsMadeAgain,
    ::testing::Values(
        Sequence{"UndoPastAFlatten",
                 {"open", "apply_sepia", "pan", "flatten", "apply_blur", "undo", "undo", "undo",
                  "redo", "redo", "apply_sepia", "undo", "back"}},
        Sequence{"BackAfterUndo",
                 {"open", "apply_blur", "flip_horizontal", "apply_sharpen", "undo", "back", "back",
                  "undo", "redo", "back", "rotate_left", "undo", "back", "redo"}},
        Sequence{"SliderAfterEffectAfterSlider",
                 {"open", "adjust_brightness 1.5", "apply_sepia", "adjust_contrast 0.5", "undo",
                  "undo", "adjust_colour 0.3", "undo", "redo", "back", "adjust_brightness 0.7",
                  "undo", "undo", "redo", "apply_grayscale", "undo", "undo"}},
        Sequence{"TheTwentyFirstStepDropsTheOldest",
                 joined({{"open"},
                         repeated({"rotate_left", "apply_blur", "apply_sepia", "flip_horizontal",
                                   "apply_sharpen", "apply_grayscale", "adjust_brightness 0.7"},
                                  4),
                         repeated({"undo"}, 19),
                         repeated({"redo"}, 19),
                         repeated({"undo"}, 7),
                         {"apply_sepia", "undo", "back", "back"}})},
        Sequence{
            "OpenAndResetInTheMiddle",
            joined({{"open", "apply_blur", "adjust_brightness 1.5", "reset", "apply_sharpen",
                     "undo", "back"},
                    {"open2", "flip_horizontal", "adjust_contrast 0.5", "undo", "back", "redo"},
                    {"open", "undo", "apply_sepia", "undo", "reset", "undo", "redo"}})},
        Sequence{
            "SlidersKeepTheirBaseAcrossUndo",
            joined({{"open", "apply_grayscale"},
                    repeated({"adjust_brightness 1.5", "adjust_contrast 0.5", "adjust_colour 0.3"},
                             5),
                    {"flip_horizontal"},
                    repeated({"undo"}, 17),
                    {"back", "adjust_colour 0.3"},
                    repeated({"redo"}, 3)})},
        Sequence{"EveryEffectAndSlider", every_effect_and_slider()}),
    [](const ::testing::TestParamInfo<Sequence>& param) { return std::string(param.param.name); });

TEST(StepsMadeAgain, DecodeTheBytesThatWereOpenedNotTheFileAsItIsNow) {
    testing::TempDir dir;
    const std::string path = photo_file(dir, "photo.jpg", 0);
    const Picture opened = decode_picture(path);
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    HistoryInternals::use_cache(s.history, step_cache_with_budget(0));
    scripted.open_paths = {path};
    open_image(s, ui);
    for (int i = 0; i < 8; ++i) apply_blur(s, ui);
    ASSERT_FALSE(s.history.steps()[0].node->held.pixels) << "the opened picture was kept";
    write_file(path, encode_picture(testing::gradient_picture(64, 48, true), FileFormat::png));

    for (int i = 0; i < 8; ++i) undo(s, ui);
    EXPECT_EQ(*s.working_picture, opened);
}

TEST(StepsMadeAgain, HoldFewPicturesHoweverLongTheHistoryRuns) {
    const Callbacks ui;
    EditorState s;
    HistoryInternals::use_cache(s.history, step_cache_with_budget(0));
    start_afresh(s, ui, testing::gradient_picture(64, 48));
    void (*const effects[])(EditorState&, const Callbacks&) = {apply_blur, apply_sepia,
                                                               flip_horizontal, apply_sharpen};
    const std::size_t one = s.working_picture->byte_size();
    for (int i = 0; i < 200; ++i) {
        effects[i % 4](s, ui);
        if (i % 7 == 3) undo(s, ui);
        // Beyond the working and base pictures: a held picture at least every
        // few steps back, so that making any of them again stays short.
        ASSERT_LE(cache_only_bytes(*HistoryInternals::cache(s.history)), 5 * one)
            << "after step " << i;
    }
}

TEST(StepsMadeAhead, TheNextUndoIsHeldOnceTheEditorWaited) {
    for (const bool ahead : {false, true}) {
        const Callbacks ui;
        EditorState s;
        // Room for the next Undo's and Redo's pictures, not for more.
        HistoryInternals::use_cache(s.history, step_cache_with_budget(2 * 64 * 48 * 4));
        if (ahead) HistoryInternals::prepare_ahead(s.history);
        start_afresh(s, ui, testing::gradient_picture(64, 48));
        for (int i = 0; i < 8; ++i) apply_blur(s, ui);
        for (int i = 0; i < 3; ++i) undo(s, ui);
        HistoryInternals::settle(s.history);
        const std::vector<Step>& steps = s.history.steps();
        EXPECT_EQ(static_cast<bool>(steps[steps.size() - 2].node->held.pixels), ahead)
            << (ahead ? "made ahead" : "not made ahead");
    }
}

TEST(StepsMadeAhead, AFailureIsLeftForTheCommandThatNeedsThePicture) {
    History history;
    HistoryInternals::use_cache(history, step_cache_with_budget(0));
    HistoryInternals::prepare_ahead(history);
    history.start(testing::gradient_picture(64, 48), KeptAsIs{}, nullptr);
    std::atomic<int> attempts = 0;
    const auto failing = [&attempts](const Picture&) -> Picture {
        ++attempts;
        throw std::runtime_error("out of memory");
    };
    history.record(testing::gradient_picture(64, 48, true),
                   MadeFrom{history.working()->node, failing}, true, nullptr);
    const auto any = [](const Picture&) { return testing::gradient_picture(48, 64); };
    history.record(any({}), KeptAsIs{}, true, nullptr);
    history.record(any({}), MadeFrom{history.working()->node, any}, true, nullptr);
    ASSERT_TRUE(history.undo(nullptr));  // the failing step is the next Undo's
    HistoryInternals::settle(history);
    const testing::HistorySnapshot before = snapshot(history);

    EXPECT_THROW(history.undo(nullptr), std::runtime_error);
    EXPECT_EQ(attempts, 2) << "made once ahead, once for Undo";
    EXPECT_EQ(snapshot(history), before);
}

TEST(HistoryBudget, IsAFewPicturesCappedByTheMachine) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    constexpr std::uint64_t GIB16 = std::uint64_t{16} << 30;
    const std::size_t photo = 6000 * 4000 * 4, panorama = 10000 * 10000 * 4;
    const std::size_t largest = std::size_t{268'435'456} * 4;
    // Beside the pictures that keep remaking short, the next Undo's.
    EXPECT_EQ(history_budget(photo, GIB16), 4 * photo);
    EXPECT_EQ(history_budget(panorama, GIB16), 4 * panorama);
    EXPECT_EQ(history_budget(800 * 600 * 4, GIB16), 128 * MIB);  // every step of small pictures
    EXPECT_EQ(history_budget(largest, GIB16), 2 * largest);      // an eighth of the memory
    EXPECT_EQ(history_budget(largest, std::uint64_t{4} << 30), 512 * MIB);
    EXPECT_EQ(history_budget(photo, 0), 4 * photo);  // memory unknown
}

}  // namespace
}  // namespace ostrelu
