#include <benchmark/benchmark.h>

// libvips before Qt: glib names a field after one of Qt's keyword macros.
// clang-format off
#include "picture/picture.h"
#include "picture/vips_bridge.h"
#include <QApplication>
// clang-format on

// The canvas benchmarks draw through the real canvas widget, which needs a Qt
// application; the offscreen platform needs no display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Memory set up as the editor's own start-up sets it.
    ostrelu::keep_freed_memory();
    QApplication app(argc, argv);
    ostrelu::start_vips();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
