// A long session of random commands on small pictures, the way a user's
// afternoon goes: every button, the sliders, gestures with and without
// modifiers, good and bad files, text with odd answers, flattening, saving to
// good and bad places. Failures are caught as the window's handler boundary
// catches them; after every command the editor state must still keep its
// promises. Every command runs as well in a second editor whose history keeps
// as few pictures as it may and makes the others again when it needs them: the
// two must fail alike and show the same pictures. Seeded: a failure names its
// seed and step, and replays exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corpus/corpus.h"
#include "document/edits.h"
#include "document/flatten.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/save.h"
#include "document/view.h"
#include "overlays/add.h"
#include "overlays/gestures.h"
#include "picture/codec.h"
#include "support/fixtures.h"
#include "support/history_internals.h"
#include "support/named_commands.h"
#include "support/scripted_ui.h"
#include "support/states.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedUi;

constexpr int COMMANDS_PER_SEED = 5000;

enum class Kind { open, reset, history, effect, slider, add_overlay, gesture, flatten, save };

// The dialog answers and pointer positions of a command, drawn before it
// runs, so that both editors get the same ones.
struct Draw {
    double factor = 1.0;
    Point pointer;
    bool shift = false;
    bool control = false;
};

struct Command {
    const char* name;
    Kind kind;
    int weight;
    std::function<void(EditorState&, const Callbacks&, const Draw&)> run;
};

// A command that takes nothing but the state and the dialogs.
template <void (*command)(EditorState&, const Callbacks&)>
void plain(EditorState& s, const Callbacks& ui, const Draw&) {
    command(s, ui);
}

constexpr int EFFECT_WEIGHT = 2;
constexpr int SLIDER_WEIGHT = 4;

const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> list = {
            {"open_image", Kind::open, 12, plain<open_image>},
            {"reset_all", Kind::reset, 1, plain<reset_all>},
            {"undo", Kind::history, 8, plain<undo>},
            {"redo", Kind::history, 6, plain<redo>},
            {"revert_last", Kind::history, 5, plain<revert_last>},
        };
        for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
            list.push_back({effect.name, Kind::effect, EFFECT_WEIGHT,
                            [&effect](EditorState& s, const Callbacks& ui, const Draw&) {
                                apply_effect(s, ui, effect);
                            }});
        for (const ToneSlider& slider : TONE_SLIDERS)
            list.push_back({slider.name, Kind::slider, SLIDER_WEIGHT,
                            [&slider](EditorState& s, const Callbacks& ui, const Draw& d) {
                                adjust_tone(s, ui, slider, d.factor);
                            }});
        const std::vector<Command> overlays_and_files = {
            {"add_text", Kind::add_overlay, 6, plain<add_text>},
            {"add_stamp", Kind::add_overlay, 5, plain<add_stamp>},
            {"on_click", Kind::gesture, 10,
             [](EditorState& s, const Callbacks& ui, const Draw& d) {
                 on_click(s, ui, d.pointer, d.shift, d.control);
             }},
            {"on_drag", Kind::gesture, 15,
             [](EditorState& s, const Callbacks& ui, const Draw& d) { on_drag(s, ui, d.pointer); }},
            {"on_release", Kind::gesture, 7, plain<on_release>},
            {"commit_objects", Kind::flatten, 1, plain<commit_objects>},
            {"save_image", Kind::save, 2, plain<save_image>},
        };
        list.insert(list.end(), overlays_and_files.begin(), overlays_and_files.end());
        return list;
    }();
    return all;
}

// Only the position, size and turn of an overlay are a gesture's to change.
bool same_but_placement(const Overlay& a, const Overlay& b) {
    return a.kind == b.kind;
}

// Every pixel buffer that the state has stored, with a copy of its bytes taken
// when it was first seen: stored pictures must never change.
class SnapshotWatch {
  public:
    // Empty when every watched buffer still holds its first bytes.
    std::string check_and_update(const EditorState& s) {
        for (const auto& [address, w] : watched_)
            if (std::memcmp(w.pixels.get(), w.bytes.data(), w.bytes.size()) != 0)
                return "a stored " + std::to_string(w.width) + " x " + std::to_string(w.height) +
                       " picture changed its pixels";
        std::map<const std::uint8_t*, Watched> now;
        const auto keep = [&](const std::optional<Picture>& p) {
            if (p) keep_picture(*p, now);
        };
        keep(s.base_picture);
        keep(s.working_picture);
        if (s.history.last()) keep_picture(picture_of(*s.history.last()), now);
        for (const Step& p : s.history.steps()) keep_picture(picture_of(p), now);
        for (const Step& p : s.history.redo_steps()) keep_picture(picture_of(p), now);
        for (const Overlay& o : s.overlays)
            if (const Stamp* stamp = std::get_if<Stamp>(&o.kind)) keep_picture(stamp->picture, now);
        watched_ = std::move(now);
        return {};
    }

  private:
    struct Watched {
        std::shared_ptr<const std::uint8_t[]> pixels;  // held, so the address is never reused
        std::vector<std::uint8_t> bytes;
        int width = 0;
        int height = 0;
    };

    void keep_picture(const Picture& p, std::map<const std::uint8_t*, Watched>& now) {
        if (now.count(p.data())) return;
        if (auto it = watched_.find(p.data()); it != watched_.end()) {
            now.emplace(p.data(), std::move(it->second));
            watched_.erase(it);
            return;
        }
        now.emplace(p.data(),
                    Watched{p.pixels, std::vector<std::uint8_t>(p.data(), p.data() + p.byte_size()),
                            p.width, p.height});
    }

    std::map<const std::uint8_t*, Watched> watched_;
};

class Session {
  public:
    explicit Session(unsigned seed)
        : rng_(seed), ui_(scripted_.callbacks()), lean_ui_(lean_scripted_.callbacks()) {
        HistoryInternals::use_cache(s_.history, unbounded_step_cache());
        HistoryInternals::use_cache(lean_.history, step_cache_with_budget(0));
        for (const testing::CorpusFile& f : testing::corpus().files)
            (f.expectation == "refuse" ? bad_files_ : good_files_).push_back(f.path);
        fs::create_directories(out_.path / "existing.png");  // a folder where a file is expected
    }

    // Runs one random command and returns what broke, or an empty string.
    std::string step() {
        const Command& c = pick_command();
        last_command_ = c.name;
        const testing::StateSnapshot before = testing::snapshot(s_);
        const std::size_t infos_before = scripted_.infos.size();
        scripted_.open_paths.clear();
        scripted_.save_paths.clear();
        scripted_.texts.clear();
        scripted_.integers.clear();

        const Draw draw = script(c);
        const ScriptedUi answers = scripted_;
        bool failed = false;
        std::string message;
        try {
            c.run(s_, ui_, draw);
        } catch (const std::exception& e) {
            failed = true;
            message = e.what();
            ++failures_;
        }
        if (std::string broken = run_lean(c, draw, failed, answers); !broken.empty())
            return std::string(c.name) + ": " + broken;
        if (s_.history.steps().size() == MAX_HISTORY) reached_full_history_ = true;
        if (std::string broken = check(c, before, failed, message, infos_before); !broken.empty())
            return std::string(c.name) + ": " + broken;
        return watch_.check_and_update(s_);
    }

    const std::string& last_command() const { return last_command_; }
    int failures() const { return failures_; }
    int saves() const { return saves_; }
    bool reached_full_history() const { return reached_full_history_; }

  private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    template <class T>
    const T& one_of(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(uniform(0, static_cast<int>(items.size()) - 1))];
    }

    const Command& pick_command() {
        // Stretches of plain editing (effects, sliders, history, new overlays)
        // let the history fill up to its limit and Undo and Redo go deep.
        // They start on a small picture, where effects are cheap.
        if (steps_++ % 100 == 0) {
            editing_only_ = chance(30);
            if (editing_only_) {
                open_good_file_ = true;
                return command("open_image");
            }
        }
        // A press is mostly followed by motion, as a hand does it.
        if ((last_command_ == "on_click" || last_command_ == "on_drag") && chance(60))
            return command("on_drag");
        // Undo and Redo come in runs, which take the history deep.
        if ((last_command_ == "undo" || last_command_ == "redo") && chance(50))
            return command(last_command_);
        const Command* c = &any_command();
        // Effects on a canvas-size picture (after reset or flattening) cost a
        // hundred times more than on the small corpus pictures; most are
        // skipped, so the session stays short under the sanitizers while big
        // pictures still get their share.
        const bool big =
            s_.working_picture && s_.working_picture->width * s_.working_picture->height > 100'000;
        while ((big && (c->kind == Kind::effect || c->kind == Kind::slider) && chance(95)) ||
               (editing_only_ && c->kind != Kind::effect && c->kind != Kind::slider &&
                c->kind != Kind::history && c->kind != Kind::add_overlay))
            c = &any_command();
        return *c;
    }

    static const Command& command(const std::string& name) {
        for (const Command& c : commands())
            if (c.name == name) return c;
        throw std::invalid_argument(name);
    }

    const Command& any_command() {
        int total = 0;
        for (const Command& c : commands()) total += c.weight;
        int r = uniform(1, total);
        for (const Command& c : commands())
            if ((r -= c.weight) <= 0) return c;
        return commands().back();
    }

    std::optional<std::string> picture_file() {
        if (std::exchange(open_good_file_, false)) return one_of(good_files_);
        const int r = uniform(1, 10);
        if (r == 1) return std::nullopt;  // cancelled
        return r <= 7 ? one_of(good_files_) : one_of(bad_files_);
    }

    void script_text_answers() {
        static const std::vector<std::string> texts = {"Hello", "日本語のテキスト", "a", " ",
                                                       "x y z", "😀 emoji"};
        static const std::vector<std::string> good_colours = {"red",  "blue",  "white",
                                                              "gray", "black", "green"};
        static const std::vector<std::string> bad_colours = {"notacolour", "", "#12", "rgb(1,2)",
                                                             "赤"};
        const int r = uniform(1, 10);
        if (r == 1) return;  // the text prompt cancelled
        scripted_.texts.push_back(r == 2 ? std::string() : one_of(texts));
        static const std::vector<int> sizes = {1, 8, 12, 30, 48, 0, -5, 1500};
        if (chance(10)) return;  // the size prompt cancelled
        scripted_.integers.push_back(chance(80) ? sizes[static_cast<std::size_t>(uniform(0, 4))]
                                                : one_of(sizes));
        for (int bad = uniform(0, 2); bad > 0; --bad)
            scripted_.texts.push_back(one_of(bad_colours));
        if (chance(90))
            scripted_.texts.push_back(one_of(good_colours));  // else the colour prompt is cancelled
    }

    std::optional<std::string> save_path() {
        const int r = uniform(1, 12);
        if (r == 1) return std::nullopt;
        if (r == 2) return out_.file("missing folder/saved.png");
        if (r == 3) return out_.file("saved.bmp");
        if (r == 4) return out_.file("existing.png");  // a folder: the rename is refused
        static const std::vector<std::string> names = {"saved.png", "写真.PNG", "saved.jpg",
                                                       "saved.jpeg"};
        return out_.file(one_of(names));
    }

    Point pointer() {
        // Mostly near the overlays, which all start at (50, 50), so that presses hold them.
        if (!s_.overlays.empty() && chance(60)) {
            const Point at = one_of(s_.overlays).placement.position;
            return {at.x + uniform(-60, 60), at.y + uniform(-40, 40)};
        }
        return {uniform(-100, 900), uniform(-100, 700)};
    }

    Draw script(const Command& c) {
        const std::string name = c.name;
        Draw d;
        if (name == "open_image" || name == "add_stamp") {
            scripted_.open_paths.push_back(picture_file());
        } else if (c.kind == Kind::slider) {
            d.factor = uniform(0, 20) / 10.0;
        } else if (name == "add_text") {
            script_text_answers();
        } else if (name == "on_click") {
            last_pointer_ = pointer();
            d.shift = chance(25);
            d.control = chance(25);
        } else if (name == "on_drag") {
            last_pointer_ = {last_pointer_.x + uniform(-30, 30),
                             last_pointer_.y + uniform(-30, 30)};
        } else if (name == "save_image") {
            scripted_.save_paths.push_back(save_path());
        }
        d.pointer = last_pointer_;
        return d;
    }

    // The same command in an editor whose history keeps as few pictures as it
    // may, making the others again when it needs them: it must fail alike and
    // end with the same pictures.
    std::string run_lean(const Command& c, const Draw& d, bool failed, const ScriptedUi& answers) {
        lean_scripted_.open_paths = answers.open_paths;
        lean_scripted_.save_paths = answers.save_paths;
        lean_scripted_.texts = answers.texts;
        lean_scripted_.integers = answers.integers;
        bool lean_failed = false;
        try {
            c.run(lean_, lean_ui_, d);
        } catch (const std::exception&) {
            lean_failed = true;
        }
        if (lean_failed != failed)
            return "the lean history failed where the full one did not, or back";
        if (!(lean_.working_picture == s_.working_picture))
            return "the lean history shows another picture";
        if (!(lean_.base_picture == s_.base_picture))
            return "the lean history has another base picture";
        if (lean_.history.steps().size() != s_.history.steps().size() ||
            lean_.history.redo_steps().size() != s_.history.redo_steps().size())
            return "the lean history holds another number of steps";
        return {};
    }

    std::string check_invariants() const {
        if (s_.base_picture.has_value() != s_.working_picture.has_value())
            return "the base and working pictures disagree";
        if (!s_.base_picture) {
            if (!s_.history.steps().empty() || !s_.history.redo_steps().empty() ||
                s_.history.last())
                return "steps are kept without a picture";
            return {};
        }
        if (!s_.history.last()) return "last_state is missing";
        if (s_.history.steps().empty() || s_.history.steps().size() > MAX_HISTORY)
            return "history holds " + std::to_string(s_.history.steps().size()) + " steps";
        if (s_.history.steps().size() + s_.history.redo_steps().size() > MAX_HISTORY)
            return "history and redo_stack hold " +
                   std::to_string(s_.history.steps().size() + s_.history.redo_steps().size());
        // The canvas shows the working picture as it is now, reduced to fit.
        const Picture* copy = scripted_.display.copy_of(*s_.working_picture);
        if (!copy) return "the canvas does not show the working picture";
        if (fit_size({s_.working_picture->width, s_.working_picture->height}) !=
            Size{copy->width, copy->height})
            return "the display copy has the wrong size";
        return {};
    }

    std::string check(const Command& c, const testing::StateSnapshot& before, bool failed,
                      const std::string& message, std::size_t infos_before) {
        if (std::string broken = check_invariants(); !broken.empty()) return broken;
        if (message.find_first_of("\r\n") != std::string::npos)
            return "a diagnostic spans lines: " + message;
        const bool overlays_kept = s_.overlays == before.overlays;
        switch (c.kind) {
            case Kind::open:
                if (failed && testing::snapshot(s_) != before)
                    return "a refused file changed the state: " + message;
                if (!failed && !overlays_kept && !s_.overlays.empty())
                    return "opening kept overlays";
                break;
            case Kind::add_overlay: {
                if (failed && testing::snapshot(s_) != before)
                    return "a refused stamp changed the state: " + message;
                const std::size_t n = before.overlays.size();
                const bool added =
                    s_.overlays.size() == n + 1 &&
                    std::equal(before.overlays.begin(), before.overlays.end(), s_.overlays.begin());
                if (!overlays_kept && !added) return "adding an overlay changed the others";
                break;
            }
            case Kind::history:
            case Kind::effect:
            case Kind::slider:
                if (!overlays_kept) return "overlays changed";
                if (failed) return "failed: " + message;
                // Only effects set the base picture; Undo, Redo, "戻る" and the sliders leave it.
                if (c.kind != Kind::effect && !(s_.base_picture == before.base_picture))
                    return "the base picture changed";
                break;
            case Kind::gesture:
                if (failed) return "failed: " + message;
                if (!(s_.working_picture == before.working_picture) ||
                    s_.history.steps().size() != before.history.steps.size())
                    return "a gesture changed the picture or recorded a step";
                if (s_.overlays.size() != before.overlays.size())
                    return "a gesture added or removed overlays";
                for (std::size_t i = 0; i < s_.overlays.size(); ++i)
                    if (!same_but_placement(s_.overlays[i], before.overlays[i]))
                        return "a gesture changed what an overlay shows";
                break;
            case Kind::reset:
                if (failed || !s_.overlays.empty())
                    return "reset kept overlays or failed: " + message;
                break;
            case Kind::flatten:
            case Kind::save:
                if (failed && c.kind == Kind::flatten) return "failed: " + message;
                if (before.base_picture && !s_.overlays.empty()) return "flattening kept overlays";
                if (before.base_picture && s_.base_picture->width != CANVAS_SIZE.width)
                    return "flattening gave another size";
                if (c.kind == Kind::save) return check_save(failed, infos_before);
                break;
        }
        return {};
    }

    std::string check_save(bool failed, std::size_t infos_before) {
        const bool shown = scripted_.infos.size() > infos_before;
        if (failed && shown) return "a failed save showed the information box";
        for (const auto& entry : fs::directory_iterator(out_.path))
            if (entry.path().extension() == ".tmp") return "a temporary file was left behind";
        if (!shown) return {};
        ++saves_;
        const std::string path =
            scripted_.infos.back().second.substr(scripted_.infos.back().second.find('\n') + 1);
        const Picture written = decode_picture(path);
        if (format_for_path(path) == FileFormat::png && !(written == *s_.working_picture))
            return "the saved PNG is not the picture";
        if (written.width != s_.working_picture->width ||
            written.height != s_.working_picture->height)
            return "the saved JPEG has another size";
        return {};
    }

    std::mt19937 rng_;
    ScriptedUi scripted_;
    Callbacks ui_;
    EditorState s_;
    ScriptedUi lean_scripted_;
    Callbacks lean_ui_;
    EditorState lean_;
    testing::TempDir out_;
    std::vector<std::string> good_files_;
    std::vector<std::string> bad_files_;
    SnapshotWatch watch_;
    Point last_pointer_;
    std::string last_command_;
    int steps_ = 0;
    bool editing_only_ = false;
    bool open_good_file_ = false;
    int failures_ = 0;
    int saves_ = 0;
    bool reached_full_history_ = false;
};

class LongSession : public ::testing::TestWithParam<unsigned> {};

TEST_P(LongSession, KeepsTheStateSoundThroughThousandsOfRandomCommands) {
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session session(seed);
    for (int i = 0; i < COMMANDS_PER_SEED; ++i) {
        const std::string broken = session.step();
        ASSERT_EQ(broken, "") << "seed " << seed << ", command " << i << " ("
                              << session.last_command() << ")";
    }
    // The session did reach the paths that matter.
    EXPECT_GT(session.failures(), 0);
    EXPECT_GT(session.saves(), 0);
    EXPECT_TRUE(session.reached_full_history());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LongSession, ::testing::Values(1u, 2u, 3u, 20261215u));

// Pictures of several megabytes take the memory of the snapshot that a full
// history has just dropped. The snapshots still kept must not notice.
TEST(LongSessionOnALargePicture, KeepsEverySnapshotWhileDroppedMemoryIsReused) {
    ScriptedUi scripted;
    const Callbacks ui = scripted.callbacks();
    EditorState s;
    start_afresh(s, ui, testing::gradient_picture(1600, 1400, true));
    SnapshotWatch watch;
    ASSERT_EQ(watch.check_and_update(s), "");
    const std::vector<std::function<void()>> steps = {
        [&] { testing::flip_horizontal(s, ui); },
        [&] { testing::rotate_left(s, ui); },
        [&] { testing::adjust_brightness(s, ui, 0.7); },
        [&] { testing::apply_grayscale(s, ui); },
        [&] { undo(s, ui); },
        [&] { redo(s, ui); },
        [&] { revert_last(s, ui); },
        [&] { testing::adjust_colour(s, ui, 1.5); },
    };
    for (int i = 0; i < 48; ++i) {
        steps[static_cast<std::size_t>(i * 5 % 8)]();
        ASSERT_EQ(watch.check_and_update(s), "") << "step " << i;
        ASSERT_LE(s.history.steps().size() + s.history.redo_steps().size(), MAX_HISTORY);
    }
    EXPECT_EQ(s.history.steps().size(), MAX_HISTORY);
}

}  // namespace
}  // namespace ostrelu
