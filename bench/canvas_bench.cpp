#include <benchmark/benchmark.h>

#include <QImage>
#include <variant>

#include "document/history_commands.h"
#include "document/view.h"
#include "overlays/gestures.h"
#include "photos.h"
#include "window/canvas.h"

namespace ostrelu::bench {

namespace {

// The real canvas widget, painted into an image at every redraw as the screen
// would be.
struct Canvas {
    CanvasView view;
    QImage screen{CANVAS_SIZE.width, CANVAS_SIZE.height, QImage::Format_ARGB32_Premultiplied};
    Callbacks ui;
    Canvas() {
        ui.display = &view.display();
        ui.draw = [this](const EditorState& s) {
            view.draw(s);
            view.render(&screen);
        };
    }
};

// A pan over an unchanged photo: the display copy is reused, only the canvas is
// painted again.
void drag_24mp(benchmark::State& state) {
    Canvas canvas;
    EditorState s;
    start_afresh(s, canvas.ui, photo());
    s.overlays = {text_overlay(), stamp_overlay()};
    on_click(s, canvas.ui, {600, 500}, false, false);
    int step = 0;
    for (auto _ : state) on_drag(s, canvas.ui, {600 + (++step % 2), 500});
}

// A redraw after the working picture changed: a new display copy of 24 MP.
void edit_24mp(benchmark::State& state) {
    Canvas canvas;
    EditorState s;
    const Picture pictures[2] = {photo(), photo(PHOTO_WIDTH, PHOTO_HEIGHT, 2)};
    start_afresh(s, canvas.ui, pictures[0]);
    s.overlays = {text_overlay(), stamp_overlay()};
    int step = 0;
    for (auto _ : state) {
        s.working_picture = pictures[++step % 2];
        update_canvas(s, canvas.ui);
    }
}

// A text far larger than the canvas dragged about: at every motion the canvas
// shows another part of it.
void drag_huge_text(benchmark::State& state) {
    Canvas canvas;
    EditorState s;
    start_afresh(s, canvas.ui, photo(CANVAS_SIZE.width, CANVAS_SIZE.height, 3));
    Overlay text = text_overlay(400, 300);
    std::get<Text>(text.kind) =
        Text{"Ostrelu", Font{"Arial", static_cast<int>(state.range(0))}, "red"};
    s.overlays = {text};
    update_canvas(s, canvas.ui);
    on_click(s, canvas.ui, {400, 300}, false, false);
    int step = 0;
    for (auto _ : state) on_drag(s, canvas.ui, {400 + (++step % 2) * 7, 300});
}

BENCHMARK(drag_huge_text)
    ->Name("update_canvas/drag_text")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(drag_24mp)->Name("update_canvas/drag_24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(edit_24mp)->Name("update_canvas/edit_24mp")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace ostrelu::bench
