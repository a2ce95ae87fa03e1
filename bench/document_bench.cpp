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
#include "measure.h"
#include "photos.h"
#include "session_memory.h"

namespace ostrelu::bench {

namespace {

// libvips alone reading the same file into memory: the floor for opening.
void decode_only(benchmark::State& state) {
    const std::string& path = jpeg_path();
    for (auto _ : state) {
        const vips::VImage image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        std::size_t size = 0;
        void* pixels = image.write_to_memory(&size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
    }
}

// "開く" on the photo's JPEG (at 24 MP the file decode_only reads): decoding to RGBA and
// starting afresh on it.
void open_jpeg(benchmark::State& state, const PhotoSize& size) {
    // The picture opened before, the new one, the buffer mapped for the first
    // edit, and the photo the JPEG was made from.
    if (!memory_for(state, size, 4.5)) return;
    const std::string& path = jpeg_path(size);
    const SessionMemory memory;
    {
        EditorState s;
        Display display;  // as the canvas keeps it
        Callbacks ui;
        ui.display = &display;
        ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
        // Each over a picture opened before, in memory mapped before: the
        // first open maps the picture and a buffer for the first edit, the
        // second one more buffer, and from then on the buffers let go suffice.
        for (int settling = 0; settling < 2; ++settling) open_image(s, ui);
        measure(state, size, [&] { open_image(s, ui); });
    }
    memory.report(state);
}

// A fresh state that shows what `arranged` shows: a history owns its thread,
// so a state is made again rather than copied.
void arrange_like(EditorState& s, const EditorState& arranged, const Callbacks& ui) {
    s = EditorState{};
    start_afresh(s, ui, *arranged.working_picture);
    s.overlays = arranged.overlays;
    s.picture_offset = arranged.picture_offset;
}

// Fixing the overlays and the photo into 800 x 600, from the same arrangement
// each time; the photo stays in the history, as one step.
void commit_from(benchmark::State& state, const PhotoSize& size, const EditorState& arranged,
                 const Callbacks& ui) {
    EditorState s;
    measure_prepared(
        state, size, [&] { arrange_like(s, arranged, ui); }, [&] { commit_objects(s, ui); });
}

// The photo with a text and a scaled, turned stamp, fixed into 800 x 600.
void commit_photo(benchmark::State& state, const PhotoSize& size) {
    const Overlay text = text_overlay(120, 80);
    Overlay stamp = stamp_overlay();
    stamp.placement.scale = 1.5;
    stamp.placement.angle = 30;
    photo_session(state, size, 2.5, [&](EditorState& arranged, const Callbacks& ui) {
        arranged.overlays = {text, stamp};
        arranged.picture_offset = {-40, -30};
        commit_from(state, size, arranged, ui);
    });
}

// A text far larger than the frame, fixed into an 800 x 600 picture at (50, 50)
// as "文字追加" puts it. Each step's text is a pixel larger than the last, so
// that none is drawn from what an earlier one left. The sizes go on growing
// through every run and repetition in the process: starting again at the
// argument, a repetition found its texts' layouts still held (the cache of the
// latest texts in text_render.cpp) and took 1 ms a step instead of 45.
void commit_huge_text(benchmark::State& state) {
    static int sizes_taken = 0;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    const Picture picture = photo(CANVAS_SIZE.width, CANVAS_SIZE.height, 3);
    const int first_size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        EditorState s;  // a history owns its thread: a fresh state, not a copy
        start_afresh(s, ui, picture);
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

// "保存" right after opening the photo: the same once it is flattened into
// 800 x 600, which is most of the work at any size.
void save_photo(benchmark::State& state, const char* extension, const PhotoSize& size) {
    const std::string path = temporary_path(extension);
    photo_session(state, size, 2.5, [&](EditorState& opened, const Callbacks& shown) {
        Callbacks ui = shown;
        ui.choose_save_path = [&path] { return std::optional<std::string>(path); };
        EditorState s;
        measure_prepared(
            state, size, [&] { arrange_like(s, opened, ui); }, [&] { save_image(s, ui); });
    });
}

// The larger sizes of open_image and commit_objects, and "保存" at every size.
bool register_sized() {
    for (const PhotoSize& size : PHOTO_SIZES) {
        const std::string label = size.label;
        if (&size != &PHOTO_24MP) {
            at_size(
                benchmark::RegisterBenchmark(("open_image/jpeg" + label).c_str(), open_jpeg, size),
                size);
            at_size(benchmark::RegisterBenchmark(("commit_objects/" + label).c_str(), commit_photo,
                                                 size),
                    size);
        }
        at_size(benchmark::RegisterBenchmark(("save_image/png/" + label).c_str(), save_photo,
                                             ".png", size),
                size);
        at_size(benchmark::RegisterBenchmark(("save_image/jpeg/" + label).c_str(), save_photo,
                                             ".jpg", size),
                size);
    }
    return true;
}

#define OSTRELU_BENCH(fn, name) \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()
#define OSTRELU_BENCH_24MP(fn, name)        \
    BENCHMARK_CAPTURE(fn, 24mp, PHOTO_24MP) \
        ->Name(name)                        \
        ->Unit(benchmark::kMillisecond)     \
        ->UseRealTime()

OSTRELU_BENCH_24MP(open_jpeg, "open_image/jpeg24mp");
OSTRELU_BENCH(decode_only, "decode_only/jpeg24mp");
OSTRELU_BENCH_24MP(commit_photo, "commit_objects/24mp");
OSTRELU_BENCH(commit_huge_text, "commit_objects/text")->Arg(5000)->Arg(99999);
OSTRELU_BENCH(save_png, "save_image/png");
OSTRELU_BENCH(save_jpeg, "save_image/jpeg");
const bool sized_registered = register_sized();

}  // namespace

}  // namespace ostrelu::bench
