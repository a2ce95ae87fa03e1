// Preloaded under valgrind only. Highway measures its timer's resolution with
// rdtscp when it is loaded; on a processor whose CPUID hides RDTSCP (some
// virtual machines run it all the same) valgrind does not decode the
// instruction and stops the program. Highway uses the figure only for its
// own benchmarking, which ours does not call.
#include <cstdint>

namespace hwy::platform {

__attribute__((visibility("default"))) std::uint64_t TimerResolution() {
    return 1;
}

}  // namespace hwy::platform
