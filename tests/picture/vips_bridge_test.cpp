#include "picture/vips_bridge.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "support/fixtures.h"

namespace ostrelu {
namespace {

// Makes the work on libvips' thread fail after `bands` bands of rows, as an
// allocation there could, until the end of the scope.
struct FailingAfterRows {
    static inline int left = 0;
    explicit FailingAfterRows(int bands) {
        left = bands;
        after_rows_stored = [] {
            if (left-- == 0) throw std::bad_alloc();
        };
    }
    ~FailingAfterRows() { after_rows_stored = nullptr; }
};

// A failure in libvips' row callback unwinds no C frame: the render stops,
// the failure itself comes out here, and libvips goes on working.
TEST(FromVips, FailureOnLibvipsThreadIsThrownHere) {
    start_vips();
    const Picture picture = testing::gradient_picture(1200, 900, true);
    for (const int bands : {0, 3}) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "after " << bands << " bands, shown " << shown);
            std::optional<DisplayFit> fit;
            if (shown) fit = DisplayFit{{800, 600}, 1.0};
            {
                const FailingAfterRows failing(bands);
                EXPECT_THROW(from_vips(to_vips(picture), fit), std::bad_alloc);
            }
            EXPECT_EQ(from_vips(to_vips(picture), fit).picture, picture);
        }
    }
}

}  // namespace
}  // namespace ostrelu
