#include "picture/vips_bridge.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <span>
#include <stop_token>

#include "picture/reduce_rows.h"
#include "support/fixtures.h"

namespace ostrelu {
namespace {

// Reduces the rows as they are handed over, and records what it was told.
// Told to, it fails as an allocation would once it has taken that many bands.
struct ReducingSink final : RowSink {
    explicit ReducingSink(Size size) : to(size) {}
    std::span<const int> band_edges(Size size) override {
        plan = plan_area_reduction(size.width, size.height, to.width, to.height);
        buffer.emplace(to.width, to.height);
        taken = 0;
        return plan.ys;
    }
    void take_bands(const std::uint8_t* pixels, int first, int end) override {
        if (failing_after && taken + (end - first) > *failing_after) throw std::bad_alloc();
        taken += end - first;
        reduce_area_rows(plan, pixels, first, end, buffer->data());
    }
    void finish(const Picture&) override { reduced = std::move(*buffer).freeze(); }

    Size to;
    std::optional<int> failing_after;
    int taken = 0;
    AreaReduction plan;
    std::optional<PixelBuffer> buffer;
    Picture reduced;
};

// A failure in libvips' row callback unwinds no C frame: the render stops,
// the failure itself comes out here, and libvips goes on working. The
// callback fails in the sink's hands, at its first band or half-way through
// the 600, and without a sink when asked to stop.
TEST(FromVips, FailureOnLibvipsThreadIsThrownHere) {
    start_vips();
    const Picture picture = testing::gradient_picture(1200, 900, true);
    for (const int bands : {0, 300}) {
        SCOPED_TRACE(::testing::Message() << "after " << bands << " bands");
        ReducingSink sink({800, 600});
        sink.failing_after = bands;
        EXPECT_THROW(from_vips(to_vips(picture), &sink), std::bad_alloc);
        EXPECT_EQ(sink.taken > 0, bands > 0) << sink.taken << " bands were taken";
        sink.failing_after.reset();
        EXPECT_EQ(from_vips(to_vips(picture), &sink), picture);
        EXPECT_EQ(sink.reduced, reduce_area(picture, sink.plan));
    }

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(from_vips(to_vips(picture), nullptr, stop.get_token()), RenderStopped);
    EXPECT_EQ(from_vips(to_vips(picture)), picture);
}

}  // namespace
}  // namespace ostrelu
