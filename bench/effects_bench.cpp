#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "document/history.h"
#include "effects/effects.h"
#include "effects/pixel_ops.h"
#include "photos.h"
#include "picture/parallel.h"

namespace ostrelu::bench {

namespace {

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

// Each command as the button runs it: the new picture, the history step and
// the redraw's new display copy. The history is filled first, so that every
// measured step also drops the oldest of 20 snapshots, as in a long session
// (and, as there, writes into the memory of the snapshot dropped before it).
template <void (*command)(EditorState&, const Callbacks&)>
void effect(benchmark::State& state) {
    EditorState s;
    const Callbacks ui;
    start_afresh(s, ui, photo());
    for (std::size_t i = 0; i <= MAX_HISTORY; ++i) command(s, ui);
    for (auto _ : state) command(s, ui);
}

template <void (*slider)(EditorState&, const Callbacks&, double)>
void slider_step(benchmark::State& state) {
    EditorState s;
    const Callbacks ui;
    start_afresh(s, ui, photo());
    int step = 0;
    for (std::size_t i = 0; i <= MAX_HISTORY; ++i) slider(s, ui, 0.1 * (1 + step++ % 20));
    for (auto _ : state) {
        // A slow drag across the slider's range, one report per 0.1.
        slider(s, ui, 0.1 * (1 + step++ % 20));
    }
}

// The pixel loop alone, without the history step and the display copy: the
// part of each command that this program's own loops do.
template <Picture (*op)(const Picture&, int)>
void pixels(benchmark::State& state) {
    for (auto _ : state) {
        const Picture out = op(photo(), 0);
        benchmark::DoNotOptimize(out.data());
    }
}

template <Reference reference>
void slider_pixels(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        const Picture out = enhanced(photo(), reference, 0.1 * (1 + step++ % 20));
        benchmark::DoNotOptimize(out.data());
    }
}

#define OSTRELU_BENCH(fn, name) \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()

OSTRELU_BENCH(copy_floor, "copy_floor/24mp");
OSTRELU_BENCH(memcpy_one_thread, "copy_one_thread/24mp");
OSTRELU_BENCH(effect<rotate_left>, "rotate_left/24mp");
OSTRELU_BENCH(effect<flip_horizontal>, "flip_horizontal/24mp");
OSTRELU_BENCH(effect<apply_blur>, "apply_blur/24mp");
OSTRELU_BENCH(effect<apply_sharpen>, "apply_sharpen/24mp");
OSTRELU_BENCH(effect<apply_grayscale>, "apply_grayscale/24mp");
OSTRELU_BENCH(effect<apply_sepia>, "apply_sepia/24mp");
OSTRELU_BENCH(slider_step<adjust_brightness>, "adjust_brightness/24mp");
OSTRELU_BENCH(slider_step<adjust_contrast>, "adjust_contrast/24mp");
OSTRELU_BENCH(slider_step<adjust_colour>, "adjust_colour/24mp");

OSTRELU_BENCH(pixels<quarter_turned_left>, "pixels/rotate_left/24mp");
OSTRELU_BENCH(pixels<mirrored>, "pixels/flip_horizontal/24mp");
OSTRELU_BENCH(pixels<gaussian_blurred>, "pixels/apply_blur/24mp");
OSTRELU_BENCH(pixels<sharpened>, "pixels/apply_sharpen/24mp");
OSTRELU_BENCH(pixels<grayscale>, "pixels/apply_grayscale/24mp");
OSTRELU_BENCH(pixels<sepia>, "pixels/apply_sepia/24mp");
OSTRELU_BENCH(slider_pixels<Reference::black>, "pixels/adjust_brightness/24mp");
OSTRELU_BENCH(slider_pixels<Reference::mean_gray>, "pixels/adjust_contrast/24mp");
OSTRELU_BENCH(slider_pixels<Reference::grayscale>, "pixels/adjust_colour/24mp");

}  // namespace

}  // namespace ostrelu::bench
