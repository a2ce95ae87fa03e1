#include "session_memory.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "picture/picture.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrelu::bench {

namespace {

// A line of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); 0 where there is none.
std::size_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    return 0;
}

// PixelBuffer keeps the large buffers let go for the next pictures of their
// size, and lets go of those of other sizes when it makes one: a buffer of a
// size no benchmark uses (10 MiB, never written and so never resident) leaves
// nothing of the last session kept.
void let_go_of_kept_buffers() {
    const PixelBuffer unused(1024, 2560);
}

}  // namespace

SessionMemory::SessionMemory(std::size_t shared_bytes) : shared_bytes_(shared_bytes) {
    let_go_of_kept_buffers();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    start_bytes_ = status_bytes("VmRSS:");
    // "5" resets the peak resident size to the present one.
    std::ofstream clear_refs("/proc/self/clear_refs");
    counting_ = start_bytes_ > 0 && clear_refs << "5" && clear_refs.flush();
}

void SessionMemory::report(benchmark::State& state) const {
    const std::size_t peak = status_bytes("VmHWM:");
    if (!counting_ || peak < start_bytes_) return;
    state.counters["peak_mib"] =
        static_cast<double>(peak - start_bytes_ + shared_bytes_) / (1024.0 * 1024.0);
}

}  // namespace ostrelu::bench
