// Peak resident memory of whole editing sessions, one session per process so
// that each peak is its own:
//
//   ostrelu_peak_memory --make WIDTH HEIGHT photo.jpg   writes a test photo (in its
//                                                       own process, so that making
//                                                       it does not count)
//   ostrelu_peak_memory open photo.jpg                  "開く" alone
//   ostrelu_peak_memory sliders photo.jpg               "開く", then the brightness
//                                                       slider through 19 steps
//   ostrelu_peak_memory effects photo.jpg               "開く", 20 mixed effects, then
//                                                       Undo x 19, Redo x 19, Undo x 19
//   ostrelu_peak_memory steps photo.jpg                 "開く", 20 mixed effects, then
//                                                       Undo x 19 (for the largest
//                                                       pictures, where that is slow)
//
// Each prints one line: the session, the picture's size, the peak resident size
// and that peak in pictures' worth.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "document/edits.h"
#include "document/history_commands.h"
#include "document/open.h"
#include "document/view.h"
#include "photos.h"
#include "picture/codec.h"
#include "picture/vips_bridge.h"
#include "support/history_internals.h"

namespace {

using namespace ostrelu;

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

// The mix of a real session: each effect of the panel in turn.
void mixed_effect(EditorState& s, const Callbacks& ui, std::size_t step) {
    apply_effect(s, ui, ONE_CLICK_EFFECTS[step % std::size(ONE_CLICK_EFFECTS)]);
}

void run_effects(EditorState& s, const Callbacks& ui) {
    for (std::size_t step = 0; step < 20; ++step) mixed_effect(s, ui, step);
    for (int i = 0; i < 19; ++i) undo(s, ui);
    for (int i = 0; i < 19; ++i) redo(s, ui);
    for (int i = 0; i < 19; ++i) undo(s, ui);
}

void run_steps(EditorState& s, const Callbacks& ui) {
    for (std::size_t step = 0; step < 20; ++step) mixed_effect(s, ui, step);
    for (int i = 0; i < 19; ++i) undo(s, ui);
}

void run_sliders(EditorState& s, const Callbacks& ui) {
    for (int step = 2; step <= 20; ++step)
        adjust_tone(s, ui, tone_slider("adjust_brightness"), 0.1 * step);
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
    start_vips();
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
        const Picture& picture = bench::photo(std::atoi(argv[2]), std::atoi(argv[3]));
        const auto bytes = encode_picture(picture, FileFormat::jpeg);
        std::ofstream(argv[4], std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return 0;
    }
    const std::string session = argc == 3 ? argv[1] : "";
    if (session != "open" && session != "sliders" && session != "effects" && session != "steps") {
        std::fprintf(stderr, "usage: %s open|sliders|effects|steps photo.jpg\n", argv[0]);
        std::fprintf(stderr, "       %s --make WIDTH HEIGHT photo.jpg\n", argv[0]);
        return 2;
    }
    const std::string path = argv[2];
    EditorState s;
    Display display;  // as the canvas keeps it
    Callbacks ui;
    ui.display = &display;
    ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
    open_image(s, ui);
    // Its size only: holding the picture itself would add to the peak.
    const int width = s.working_picture->width, height = s.working_picture->height;
    const std::size_t bytes = s.working_picture->byte_size();
    if (session == "sliders") run_sliders(s, ui);
    if (session == "effects") run_effects(s, ui);
    if (session == "steps") run_steps(s, ui);

    const double picture_mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    const double peak = peak_mib();
    std::printf(
        "%-8s %6d x %-6d %7.1f MiB a picture   history budget %6.0f MiB   "
        "peak %7.0f MiB = %4.1f pictures\n",
        session.c_str(), width, height, picture_mib,
        static_cast<double>(HistoryInternals::cache(s.history)->budget_bytes) / (1024.0 * 1024.0),
        peak, peak / picture_mib);
    return 0;
}
