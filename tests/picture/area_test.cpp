/*
 * Checks intersection() on rectangles given as origin and size: a table of int cases first, then
 * 64-bit coordinates too large for int.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "picture/picture.h"

namespace ostrelu {
namespace {

constexpr int INT_LARGEST = std::numeric_limits<int>::max();

TEST(Intersection, IsTheSharedPartOrEmpty) {
    struct Case {
        Area a, b, shared;
    };
    for (const Case& c : {
             // Both axes start at max(0, 5) = 5 and end at min(10, 15) = 10, which leaves a size
             // of 5.
             Case{{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
             Case{{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}},  // inside
             Case{{-5, -5, 10, 10}, {0, 0, 3, 3}, {0, 0, 3, 3}},  // negative origins
             Case{{0, 0, 10, 10}, {10, 0, 10, 10}, {}},           // edges touch
             Case{{0, 0, 10, 10}, {20, 20, 5, 5}, {}},            // apart
             Case{{0, 0, 0, 10}, {0, 0, 10, 10}, {}},             // no width
             // Ends past the largest int: the sum does not overflow.
             Case{
                 {INT_LARGEST - 5, 0, 100, 10}, {0, 0, INT_LARGEST, 4}, {INT_LARGEST - 5, 0, 5, 4}},
         }) {
        EXPECT_EQ(intersection(c.a, c.b), c.shared);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(intersection(c.b, c.a), c.shared);
    }
}

TEST(Intersection, CountsALineOfTextsPixelsIn64Bits) {
    using Wide = BasicArea<std::int64_t>;
    const std::int64_t far = std::int64_t{1} << 40;
    // The first area runs from far to 4 * far across and from -far to far down, so the second lies
    // wholly inside.
    EXPECT_EQ(intersection(Wide{far, -far, 3 * far, 2 * far}, Wide{2 * far, 0, 800, 600}),
              (Wide{2 * far, 0, 800, 600}));
    EXPECT_TRUE(intersection(Wide{0, 0, far, far}, Wide{far, 0, 1, 1}).empty());
}

}  // namespace
}  // namespace ostrelu
