#include "measure.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <string>

namespace ostrelu::bench {

namespace {

// What the system could give the program now without swapping, from
// /proc/meminfo; 0 where that cannot be read.
std::uint64_t available_bytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024;
    return 0;
}

// What the report says of each size, in the run's context: "size 108mp" is
// "12000 x 9000, median of 11 steps (sliders: mean of a sweep)".
bool describe_sizes() {
    for (const PhotoSize& size : PHOTO_SIZES) {
        std::string how = std::to_string(size.width) + " x " + std::to_string(size.height);
        if (size.steps != 0)
            how +=
                ", median of " + std::to_string(size.steps) + " steps (sliders: mean of a sweep)";
        benchmark::AddCustomContext(std::string("size ") + size.label, how);
    }
    return true;
}

const bool sizes_described = describe_sizes();

}  // namespace

void at_size(benchmark::internal::Benchmark* b, const PhotoSize& size, bool timed_by_hand) {
    b->Unit(benchmark::kMillisecond);
    if (timed_by_hand || size.steps != 0)
        b->UseManualTime();
    else
        b->UseRealTime();
    // One session, whatever the repetitions asked for on the command line.
    if (size.steps != 0) b->Iterations(1)->Repetitions(1);
}

bool memory_for(benchmark::State& state, const PhotoSize& size, double pictures) {
    const std::uint64_t needed =
        static_cast<std::uint64_t>(pictures * static_cast<double>(size.byte_size()));
    const std::uint64_t available = available_bytes();
    if (available == 0 || available >= needed) return true;
    state.SkipWithError(("needs " + std::to_string(needed >> 20) + " MiB, " +
                         std::to_string(available >> 20) + " MiB available")
                            .c_str());
    return false;
}

double median(std::vector<double> seconds) {
    if (seconds.empty()) return 0;
    const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2);
    std::nth_element(seconds.begin(), middle, seconds.end());
    if (seconds.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(seconds.begin(), middle)) / 2;
}

double mean(const std::vector<double>& seconds) {
    if (seconds.empty()) return 0;
    return std::accumulate(seconds.begin(), seconds.end(), 0.0) /
           static_cast<double>(seconds.size());
}

void report_slowest(benchmark::State& state, const std::vector<double>& seconds) {
    if (seconds.empty()) return;
    state.counters["slowest_ms"] = 1000 * *std::max_element(seconds.begin(), seconds.end());
}

}  // namespace ostrelu::bench
