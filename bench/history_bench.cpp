#include <benchmark/benchmark.h>

#include <algorithm>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/view.h"
#include "measure.h"
#include "photos.h"
#include "session_memory.h"
#include "support/history_internals.h"

namespace ostrelu::bench {

namespace {

// Pictures' worth of memory a session of effects and Undo needs at most, with
// the photo and its JPEG made for the benchmarks besides (see effects_bench.cpp).
constexpr double HISTORY_SESSION_PICTURES = 7.5;

// The mix of a real session: each effect of the panel in turn.
void mixed_effect(EditorState& s, const Callbacks& ui, std::size_t step) {
    apply_effect(s, ui, ONE_CLICK_EFFECTS[step % std::size(ONE_CLICK_EFFECTS)]);
}

// A session of the history's benchmarks: the photo opened from its JPEG, as
// "開く" does, then taken through a full history of mixed effects. The history
// keeps a few of the pictures and makes the others again when Undo or Redo
// comes back to them.
struct EditedPhoto {
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    std::size_t next_effect = 0;

    explicit EditedPhoto(const std::string& path) {
        ui.display = &display;
        ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
        open_image(s, ui);
        for (std::size_t i = 1; i < MAX_HISTORY; ++i) apply_next_effect();
    }
    void apply_next_effect() { mixed_effect(s, ui, next_effect++); }
};

// Runs `body` on a session of the photo of `size`, counting its memory.
template <typename Body>
void with_edited_photo(benchmark::State& state, const PhotoSize& size, Body&& body) {
    if (!memory_for(state, size, HISTORY_SESSION_PICTURES)) return;
    const std::string& path = jpeg_path(size);
    const SessionMemory memory;
    {
        EditedPhoto session(path);
        body(session);
    }
    memory.report(state);
}

// The typical Undo: right after an effect, back to the step before it.
void undo_after_effect(benchmark::State& state, const PhotoSize& size) {
    with_edited_photo(state, size, [&](EditedPhoto& p) {
        measure_prepared(state, size, [&] { p.apply_next_effect(); }, [&] { undo(p.s, p.ui); });
    });
}

// Redo right after that Undo, forward to the effect's picture again.
void redo_after_undo(benchmark::State& state, const PhotoSize& size) {
    with_edited_photo(state, size, [&](EditedPhoto& p) {
        measure_prepared(
            state, size,
            [&] {
                p.apply_next_effect();
                undo(p.s, p.ui);
            },
            [&] { redo(p.s, p.ui); });
    });
}

// The slowest of Undo x 19 and Redo x 19 through a full history: the steps
// whose pictures must be made again from the nearest held one, the opened
// file's decoding included. Pressed back to back, each command waits for the
// picture being made ahead to be made. At a person's pace (`paced`), the
// editor has made the next pictures ahead before each press; the longest such
// wait goes into the counter "ahead_ms", the time a person must leave between
// presses for each to be as quick as measured.
void slowest_undo_or_redo(benchmark::State& state, const PhotoSize& size, bool paced) {
    with_edited_photo(state, size, [&](EditedPhoto& p) {
        double longest_ahead = 0;
        for (auto _ : state) {
            double slowest = 0;
            const auto time = [&](void (*command)(EditorState&, const Callbacks&)) {
                if (paced)
                    longest_ahead =
                        std::max(longest_ahead,
                                 seconds_taken([&] { HistoryInternals::settle(p.s.history); }));
                slowest = std::max(slowest, seconds_taken([&] { command(p.s, p.ui); }));
            };
            for (std::size_t i = 1; i < MAX_HISTORY; ++i) time(undo);
            for (std::size_t i = 1; i < MAX_HISTORY; ++i) time(redo);
            state.SetIterationTime(slowest);
        }
        if (paced) state.counters["ahead_ms"] = longest_ahead * 1e3;
    });
}

bool register_history() {
    for (const PhotoSize& size : PHOTO_SIZES) {
        const std::string label = size.label;
        at_size(benchmark::RegisterBenchmark(("history/undo/" + label).c_str(), undo_after_effect,
                                             size),
                size);
        // Each measured Redo follows an effect and an Undo, untimed: a fixed
        // count keeps those from taking most of a minute at 24 MP.
        benchmark::internal::Benchmark* redo =
            benchmark::RegisterBenchmark(("history/redo/" + label).c_str(), redo_after_undo, size);
        at_size(redo, size);
        if (size.steps == 0) redo->Iterations(20);
        // Each iteration is Undo x 19 and Redo x 19; the larger sizes take one.
        for (const bool paced : {false, true}) {
            const std::string name = paced ? "history/undo_paced/" : "history/undo_recompute/";
            benchmark::internal::Benchmark* recompute = benchmark::RegisterBenchmark(
                (name + label).c_str(), slowest_undo_or_redo, size, paced);
            at_size(recompute, size, true);
            if (size.steps == 0) recompute->Iterations(3);
        }
    }
    return true;
}

const bool history_registered = register_history();

}  // namespace

}  // namespace ostrelu::bench
