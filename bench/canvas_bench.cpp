#include <benchmark/benchmark.h>

#include <QImage>

#include "document/history.h"
#include "document/view.h"
#include "overlays/overlays.h"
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

BENCHMARK(drag_24mp)->Name("update_canvas/drag_24mp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(edit_24mp)->Name("update_canvas/edit_24mp")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace ostrelu::bench
