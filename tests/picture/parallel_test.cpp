#include "picture/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrelu {
namespace {

struct FailingBand {
    std::string name;
    // Whether the band [first, end) of `rows` rows throws.
    bool (*throws)(int first, int end, int rows);
};

class ParallelRowsFailing : public ::testing::TestWithParam<FailingBand> {};

// The exception reaches the caller, and only once every band has stopped: the
// rows of the bands that did not throw are all written when it arrives.
TEST_P(ParallelRowsFailing, ThrowsOnTheCallerOnceEveryBandHasStopped) {
    constexpr int ROWS = 1000;
    struct Band {
        int first, end;
        bool threw;
    };
    std::mutex lock;
    std::vector<Band> bands;
    std::vector<std::atomic<int>> written(ROWS);
    const FailingBand& c = GetParam();
    EXPECT_THROW(parallel_rows(ROWS,
                               [&](int first, int end) {
                                   const bool throws = c.throws(first, end, ROWS);
                                   {
                                       const std::lock_guard<std::mutex> hold(lock);
                                       bands.push_back({first, end, throws});
                                   }
                                   if (throws) throw std::runtime_error("no memory");
                                   for (int y = first; y < end; ++y) ++written[y];
                               }),
                 std::runtime_error);
    int rows = 0;
    for (const Band& band : bands) {
        rows += band.end - band.first;
        for (int y = band.first; y < band.end; ++y)
            ASSERT_EQ(written[y], band.threw ? 0 : 1) << "row " << y;
    }
    EXPECT_EQ(rows, ROWS);
}

INSTANTIATE_TEST_SUITE_P(Bands, ParallelRowsFailing,
                         ::testing::Values(
                             // The first band runs on the calling thread, the others on workers.
                             FailingBand{"first", [](int first, int, int) { return first == 0; }},
                             FailingBand{"last",
                                         [](int, int end, int rows) { return end == rows; }},
                             FailingBand{"every", [](int, int, int) { return true; }}),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace ostrelu
