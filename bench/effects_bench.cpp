#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/view.h"
#include "effects/effect_table.h"
#include "effects/pixel_ops.h"
#include "photos.h"
#include "picture/parallel.h"

namespace ostrelu::bench {

namespace {

// The label of the one-click effects' figures, which the report averages.
constexpr const char* ONE_CLICK_LABEL = "one-click effect";
constexpr const char* ONE_CLICK_COUNT = "one_click_effects";

// The memory-bandwidth floor every other figure is compared with: one copy of
// the 96 MB picture into a buffer that is already mapped, split into row bands
// over the same workers as the pixel loops.
void copy_floor(benchmark::State& state) {
    const Picture& source = photo();
    std::vector<std::uint8_t> target(source.byte_size(), 1);
    for (auto _ : state) {
        parallel_rows(source.height, [&](int first, int end) {
            const std::size_t offset = source.stride() * static_cast<std::size_t>(first);
            std::memcpy(target.data() + offset, source.row(first),
                        source.stride() * static_cast<std::size_t>(end - first));
        });
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.byte_size()));
}

// The same copy on one thread.
void memcpy_one_thread(benchmark::State& state) {
    const Picture& source = photo();
    std::vector<std::uint8_t> target(source.byte_size(), 1);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.byte_size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.byte_size()));
}

// Steps taken before measuring: the history fills after MAX_HISTORY, but the
// pictures it keeps, and so the memory let go for the next ones to reuse,
// settle only some steps later.
constexpr std::size_t SETTLING_STEPS = 2 * MAX_HISTORY;

// Each command as the button runs it: the new picture, the history step and
// the redraw's new display copy. The history is filled first, so that every
// measured step also drops the oldest of 20 snapshots, as in a long session
// (and, as there, writes into the memory of the snapshot dropped before it).
void effect_step(benchmark::State& state, const OneClickEffect& effect) {
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    start_afresh(s, ui, photo());
    for (std::size_t i = 0; i < SETTLING_STEPS; ++i) apply_effect(s, ui, effect);
    for (auto _ : state) apply_effect(s, ui, effect);
    // Tells the report which figures are one-click effects.
    state.SetLabel(ONE_CLICK_LABEL);
}

void slider_step(benchmark::State& state, const ToneSlider& slider) {
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    start_afresh(s, ui, photo());
    int step = 0;
    for (std::size_t i = 0; i < SETTLING_STEPS; ++i)
        adjust_tone(s, ui, slider, 0.1 * (1 + step++ % 20));
    for (auto _ : state) {
        // A slow drag across the slider's range, one report per 0.1.
        adjust_tone(s, ui, slider, 0.1 * (1 + step++ % 20));
    }
}

// The pixel loop alone, without the history step and the display copy: the
// part of each command that this program's own loops do.
void pixels(benchmark::State& state, const OneClickEffect& effect) {
    for (auto _ : state) {
        const Picture out = make_picture(effect, photo());
        benchmark::DoNotOptimize(out.data());
    }
}

void slider_pixels(benchmark::State& state, const ToneSlider& slider) {
    int step = 0;
    for (auto _ : state) {
        const Picture out = enhanced(photo(), slider.reference, 0.1 * (1 + step++ % 20));
        benchmark::DoNotOptimize(out.data());
    }
}

void in_milliseconds(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Every command, then every pixel loop, each as "name/24mp" and "pixels/name/24mp".
// The report averages the one-click effects only when it has all of them.
bool register_effects() {
    benchmark::AddCustomContext(ONE_CLICK_COUNT, std::to_string(std::size(ONE_CLICK_EFFECTS)));
    const auto add = [](const std::string& name, auto run, const auto& row) {
        in_milliseconds(benchmark::RegisterBenchmark(name.c_str(), run, row));
    };
    for (const OneClickEffect& e : ONE_CLICK_EFFECTS)
        add(std::string(e.name) + "/24mp", effect_step, e);
    for (const ToneSlider& t : TONE_SLIDERS) add(std::string(t.name) + "/24mp", slider_step, t);
    for (const OneClickEffect& e : ONE_CLICK_EFFECTS)
        add("pixels/" + std::string(e.name) + "/24mp", pixels, e);
    for (const ToneSlider& t : TONE_SLIDERS)
        add("pixels/" + std::string(t.name) + "/24mp", slider_pixels, t);
    return true;
}

BENCHMARK(copy_floor)->Name("copy_floor/24mp")->Apply(in_milliseconds);
BENCHMARK(memcpy_one_thread)->Name("copy_one_thread/24mp")->Apply(in_milliseconds);
const bool effects_registered = register_effects();

}  // namespace

}  // namespace ostrelu::bench
