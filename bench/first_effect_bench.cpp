#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "photos.h"

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace ostrelu::bench {

namespace {

// The first click after start-up: "開く" on the 24 MP photo, then sepia, in a
// process of its own each time (ostrelu_first_effect), so that nothing is
// mapped, cached or set up yet. Only the effect is timed, as apply_sepia/24mp
// times it in a long session.
void first_effect(benchmark::State& state) {
    const std::string command = "\"" OSTRELU_FIRST_EFFECT "\" \"" + jpeg_path() + "\" apply_sepia";
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        double seconds = -1;
        if (!child || std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
        if ((child && pclose(child) != 0) || seconds < 0) {
            state.SkipWithError("ostrelu_first_effect failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// A fixed count of fresh processes per figure: each also decodes the photo,
// which would otherwise make a run take minutes.
BENCHMARK(first_effect)
    ->Name("first_effect/24mp")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

}  // namespace

}  // namespace ostrelu::bench
