#include <benchmark/benchmark.h>
#include <glib.h>

#include <exception>
#include <variant>
#include <vips/vips8>

#include "document/flatten.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/save.h"
#include "document/view.h"
#include "photos.h"

namespace ostrelu::bench {

namespace {

// libvips alone reading the same file into memory: the floor for opening.
void decode_only(benchmark::State& state) {
    const std::string& path = jpeg_24mp_path();
    for (auto _ : state) {
        const vips::VImage image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        std::size_t size = 0;
        void* pixels = image.write_to_memory(&size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
    }
}

// "開く" on the same file: decoding to RGBA and starting afresh on it.
void open_jpeg(benchmark::State& state) {
    const std::string& path = jpeg_24mp_path();
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
    for (auto _ : state) open_image(s, ui);
}

// A 24 MP photo with a text and a scaled, turned stamp, fixed into 800 x 600.
void commit_24mp(benchmark::State& state) {
    EditorState arranged;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    start_afresh(arranged, ui, photo());
    Overlay stamp = stamp_overlay();
    stamp.placement.scale = 1.5;
    stamp.placement.angle = 30;
    arranged.overlays = {text_overlay(120, 80), stamp};
    arranged.picture_offset = {-40, -30};
    for (auto _ : state) {
        state.PauseTiming();
        EditorState s = arranged;
        state.ResumeTiming();
        commit_objects(s, ui);
    }
}

// A text far larger than the frame, fixed into an 800 x 600 picture at (50, 50)
// as "文字追加" puts it. Each step's text is a pixel larger than the last, so
// that none is drawn from what an earlier one left. The sizes go on growing
// through every run and repetition in the process: starting again at the
// argument, a repetition found its texts' layouts still held (the cache of the
// latest texts in text_render.cpp) and took 1 ms a step instead of 45.
void commit_huge_text(benchmark::State& state) {
    static int sizes_taken = 0;
    EditorState arranged;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    start_afresh(arranged, ui, photo(CANVAS_SIZE.width, CANVAS_SIZE.height, 3));
    const int first_size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        EditorState s = arranged;
        s.overlays = {text_overlay()};
        std::get<Text>(s.overlays[0].kind) =
            Text{"Ostrelu", Font{"Arial", first_size + sizes_taken++}, "red"};
        state.ResumeTiming();
        try {
            commit_objects(s, ui);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

// "保存" of an 800 x 600 picture: flattening, encoding and writing the file.
void save(benchmark::State& state, const char* extension) {
    const std::string path = temporary_path(extension);
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    ui.choose_save_path = [&path] { return std::optional<std::string>(path); };
    start_afresh(s, ui, photo(CANVAS_SIZE.width, CANVAS_SIZE.height, 3));
    for (auto _ : state) save_image(s, ui);
}

void save_png(benchmark::State& state) {
    save(state, ".png");
}
void save_jpeg(benchmark::State& state) {
    save(state, ".jpg");
}

#define OSTRELU_BENCH(fn, name) \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()

OSTRELU_BENCH(open_jpeg, "open_image/jpeg24mp");
OSTRELU_BENCH(decode_only, "decode_only/jpeg24mp");
OSTRELU_BENCH(commit_24mp, "commit_objects/24mp");
OSTRELU_BENCH(commit_huge_text, "commit_objects/text")->Arg(5000)->Arg(99999);
OSTRELU_BENCH(save_png, "save_image/png");
OSTRELU_BENCH(save_jpeg, "save_image/jpeg");

}  // namespace

}  // namespace ostrelu::bench
