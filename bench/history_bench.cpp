#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/view.h"
#include "photos.h"

namespace ostrelu::bench {

namespace {

// The mix of a real session: each effect of the panel in turn.
void mixed_effect(EditorState& s, const Callbacks& ui, std::size_t step) {
    apply_effect(s, ui, ONE_CLICK_EFFECTS[step % std::size(ONE_CLICK_EFFECTS)]);
}

// The 24 MP photo opened from its JPEG, as "開く" does, then taken through a
// full history of mixed effects: the history keeps a few of the pictures and
// makes the others again when Undo or Redo comes back to them.
void open_and_edit(EditorState& s, Callbacks& ui, std::size_t& next_effect) {
    const std::string& path = jpeg_24mp_path();
    ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
    open_image(s, ui);
    for (std::size_t i = 1; i < MAX_HISTORY; ++i) mixed_effect(s, ui, next_effect++);
}

// The typical Undo: right after an effect, back to the step before it.
void undo_after_effect(benchmark::State& state) {
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    std::size_t next_effect = 0;
    open_and_edit(s, ui, next_effect);
    for (auto _ : state) {
        state.PauseTiming();
        mixed_effect(s, ui, next_effect++);
        state.ResumeTiming();
        undo(s, ui);
    }
}

// The slowest of Undo x 19 and Redo x 19 through a full history: the steps
// whose pictures must be made again from the nearest held one, the opened
// file's decoding included.
void slowest_undo_or_redo(benchmark::State& state) {
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    std::size_t next_effect = 0;
    open_and_edit(s, ui, next_effect);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double slowest = 0;
        const auto time = [&](void (*command)(EditorState&, const Callbacks&)) {
            const Clock::time_point start = Clock::now();
            command(s, ui);
            slowest =
                std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        };
        for (std::size_t i = 1; i < MAX_HISTORY; ++i) time(undo);
        for (std::size_t i = 1; i < MAX_HISTORY; ++i) time(redo);
        state.SetIterationTime(slowest);
    }
}

BENCHMARK(undo_after_effect)
    ->Name("history/undo/24mp")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(slowest_undo_or_redo)
    ->Name("history/undo_recompute/24mp")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

}  // namespace ostrelu::bench
