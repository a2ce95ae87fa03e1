#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/view.h"
#include "effects/effect_table.h"
#include "effects/pixel_ops.h"
#include "measure.h"
#include "photos.h"
#include "picture/parallel.h"
#include "session_memory.h"

namespace ostrelu::bench {

namespace {

// The label of the one-click effects' figures, which the report averages.
constexpr const char* ONE_CLICK_LABEL = "one-click effect";
constexpr const char* ONE_CLICK_COUNT = "one_click_effects";

// Pictures' worth of memory a session of effects or sliders needs at most:
// the history's budget of two or three, the working and base pictures, the
// one being made and the buffers kept for reuse (the sessions peaked at 7.1
// pictures at 24 MP, where up to four are kept, and at 6.0 at 268 MP), with
// the photo made for the benchmarks besides.
constexpr double EFFECT_SESSION_PICTURES = 7.5;

// The memory-bandwidth floor every other figure at the same size is compared
// with: one copy of the picture (96 MB at 24 MP) into a buffer that is already
// mapped, split into row bands over the same workers as the pixel loops.
void copy_floor(benchmark::State& state, const PhotoSize& size) {
    if (!memory_for(state, size, 2.5)) return;
    const Picture& source = photo(size);
    const SessionMemory memory(source.byte_size());
    std::vector<std::uint8_t> target(source.byte_size(), 1);
    measure(state, size, [&] {
        parallel_rows(source.height, [&](int first, int end) {
            const std::size_t offset = source.stride() * static_cast<std::size_t>(first);
            std::memcpy(target.data() + offset, source.row(first),
                        source.stride() * static_cast<std::size_t>(end - first));
        });
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.byte_size()));
    memory.report(state);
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
// settle only some steps later (at 108 MP the last picture it adds comes at
// about the 27th step, and with it the session's last fresh buffer).
constexpr std::size_t SETTLING_STEPS = 2 * MAX_HISTORY;

// Each command as the button runs it: the new picture, the history step and
// the redraw's new display copy. The history is filled first, so that every
// measured step also drops the oldest of 20 snapshots, as in a long session
// (and, as there, writes into the memory of the snapshot dropped before it).
void effect_step(benchmark::State& state, const OneClickEffect& effect, const PhotoSize& size) {
    // Tells the report which figures are one-click effects.
    state.SetLabel(ONE_CLICK_LABEL);
    photo_session(state, size, EFFECT_SESSION_PICTURES, [&](EditorState& s, const Callbacks& ui) {
        for (std::size_t i = 0; i < SETTLING_STEPS; ++i) apply_effect(s, ui, effect);
        measure(state, size, [&] { apply_effect(s, ui, effect); });
    });
}

void slider_step(benchmark::State& state, const ToneSlider& slider, const PhotoSize& size) {
    photo_session(state, size, EFFECT_SESSION_PICTURES, [&](EditorState& s, const Callbacks& ui) {
        int step = 0;
        // A slow drag across the slider's range, one report per 0.1: 20
        // factors, of which some take the slower way (docs/performance.md).
        constexpr int SWEEP = 20;
        const auto next_step = [&] { adjust_tone(s, ui, slider, 0.1 * (1 + step++ % SWEEP)); };
        for (std::size_t i = 0; i < SETTLING_STEPS; ++i) next_step();
        measure_sweep(state, size, SWEEP, next_step);
    });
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

// The copy floor, every command, then every pixel loop, each as "name/24mp"
// and "pixels/name/24mp"; then the floor and the commands at the larger
// sizes. The report averages the one-click effects of a size only when it has
// all of them.
bool register_effects() {
    benchmark::AddCustomContext(ONE_CLICK_COUNT, std::to_string(std::size(ONE_CLICK_EFFECTS)));
    const auto add = [](const std::string& name, auto run, const auto&... row) {
        in_milliseconds(benchmark::RegisterBenchmark(name.c_str(), run, row...));
    };
    const auto add_sized = [](const std::string& name, auto run, const PhotoSize& size,
                              const auto&... row) {
        at_size(benchmark::RegisterBenchmark((name + "/" + size.label).c_str(), run, row..., size),
                size);
    };
    for (const PhotoSize& size : PHOTO_SIZES) {
        const bool photo_24mp = &size == &PHOTO_24MP;
        add_sized("copy_floor", copy_floor, size);
        if (photo_24mp) add("copy_one_thread/24mp", memcpy_one_thread);
        for (const OneClickEffect& e : ONE_CLICK_EFFECTS) add_sized(e.name, effect_step, size, e);
        for (const ToneSlider& t : TONE_SLIDERS) add_sized(t.name, slider_step, size, t);
        if (!photo_24mp) continue;
        for (const OneClickEffect& e : ONE_CLICK_EFFECTS)
            add("pixels/" + std::string(e.name) + "/24mp", pixels, e);
        for (const ToneSlider& t : TONE_SLIDERS)
            add("pixels/" + std::string(t.name) + "/24mp", slider_pixels, t);
    }
    return true;
}

const bool effects_registered = register_effects();

}  // namespace

}  // namespace ostrelu::bench
