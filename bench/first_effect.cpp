// The first effect after start-up, in a fresh process, as the editor meets it:
//
//   ostrelu_first_effect photo.jpg effect   starts as the editor does, "開く" on
//                                           the photo, then the effect's button;
//                                           prints the seconds the effect took
//                                           (wall clock)
//
// The benchmark program runs it afresh for every measurement.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "document/edits.h"
#include "document/open.h"
#include "document/view.h"
#include "effects/effect_table.h"
#include "picture/picture.h"
#include "picture/vips_bridge.h"

int main(int argc, char** argv) {
    using namespace ostrelu;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s photo.jpg effect\n", argv[0]);
        return 2;
    }
    const OneClickEffect* effect = nullptr;
    for (const OneClickEffect& e : ONE_CLICK_EFFECTS)
        if (std::string_view(argv[2]) == e.name) effect = &e;
    if (!effect) {
        std::fprintf(stderr, "%s: no effect named %s\n", argv[0], argv[2]);
        return 2;
    }
    keep_freed_memory();
    start_vips();
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    const std::string path = argv[1];
    ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
    open_image(s, ui);
    if (!s.working_picture) return 1;
    const auto start = std::chrono::steady_clock::now();
    apply_effect(s, ui, *effect);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
}
