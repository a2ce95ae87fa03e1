#include "picture/vips_bridge.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <span>

#include "picture/reduce_rows.h"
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

// Reduces the rows as they are handed over, and records what it was told.
struct ReducingSink final : RowSink {
    explicit ReducingSink(Size size) : to(size) {}
    std::span<const int> band_edges(Size size) override {
        plan = plan_area_reduction(size.width, size.height, to.width, to.height);
        buffer.emplace(to.width, to.height);
        return plan.ys;
    }
    void take_bands(const std::uint8_t* pixels, int first, int end) override {
        reduce_area_rows(plan, pixels, first, end, buffer->data());
    }
    void finish(const Picture&) override { reduced = std::move(*buffer).freeze(); }

    Size to;
    AreaReduction plan;
    std::optional<PixelBuffer> buffer;
    Picture reduced;
};

// A failure in libvips' row callback unwinds no C frame: the render stops,
// the failure itself comes out here, and libvips goes on working.
TEST(FromVips, FailureOnLibvipsThreadIsThrownHere) {
    start_vips();
    const Picture picture = testing::gradient_picture(1200, 900, true);
    for (const int bands : {0, 3}) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "after " << bands << " bands, shown " << shown);
            ReducingSink sink({800, 600});
            RowSink* to = shown ? &sink : nullptr;
            {
                const FailingAfterRows failing(bands);
                EXPECT_THROW(from_vips(to_vips(picture), to), std::bad_alloc);
            }
            EXPECT_EQ(from_vips(to_vips(picture), to), picture);
            if (shown) {
                EXPECT_EQ(sink.reduced, reduce_area(picture, sink.plan));
            }
        }
    }
}

}  // namespace
}  // namespace ostrelu
