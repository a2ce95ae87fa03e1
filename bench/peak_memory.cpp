// Peak resident memory of a long slider drag on a 24 MP photo: opens a JPEG
// through "開く", then moves the brightness slider through 19 steps, and prints
// the peak resident size of the process.
//
//   ostrelu_peak_memory --make photo.jpg   writes the test photo (in its own process,
//                                          so that making it does not count)
//   ostrelu_peak_memory photo.jpg          measures

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "document/history.h"
#include "document/open.h"
#include "effects/effects.h"
#include "photos.h"
#include "picture/codec.h"
#include "picture/vips_bridge.h"

namespace {

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrelu;
    start_vips();
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        const auto bytes = encode_picture(bench::photo(), FileFormat::jpeg);
        std::ofstream(argv[2], std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--make] photo.jpg\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    EditorState s;
    Callbacks ui;
    ui.choose_open_path = [&path] { return std::optional<std::string>(path); };
    open_image(s, ui);
    const double after_open = peak_mib();
    for (int step = 2; step <= 20; ++step) adjust_brightness(s, ui, 0.1 * step);

    const double picture_mib =
        static_cast<double>(s.working_picture->byte_size()) / (1024.0 * 1024.0);
    std::printf("picture: %d x %d, %.1f MiB\n", s.working_picture->width, s.working_picture->height,
                picture_mib);
    std::printf("history: %zu snapshots\n", s.history.size());
    std::printf("peak resident after open: %.0f MiB\n", after_open);
    std::printf("peak resident after open + 19 slider steps: %.0f MiB\n", peak_mib());
    std::printf("20 full copies would take: %.0f MiB\n", 20 * picture_mib);
    return 0;
}
