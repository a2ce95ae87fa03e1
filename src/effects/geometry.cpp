#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

namespace {

constexpr int TURN_CHUNK_ROWS = 16;

auto turn_rows(const Picture& in) {
    return [&in](PixelBuffer& out, int first, int end) {
        kernels::quarter_turn_rows(in.data(), in.width, in.height, out.data(), first, end);
    };
}

auto mirror_rows(const Picture& in) {
    return [&in](PixelBuffer& out, int first, int end) {
        for (int y = first; y < end; ++y) kernels::mirror_row(in.row(y), out.row(y), in.width);
    };
}

}  // namespace

Picture quarter_turned_left(const Picture& in, int bands) {
    return make_rows(in.height, in.width, bands, turn_rows(in));
}

Shown quarter_turned_left_shown(const Picture& in, double display_scale) {
    // Output rows are input columns: chunks of 16 of them read whole cache
    // lines of each input row (where rows start on a line), none shared with
    // the next chunk.
    return make_rows_shown(in.height, in.width, turn_rows(in), display_scale,
                           {TURN_CHUNK_ROWS, in.width % TURN_CHUNK_ROWS});
}

Picture mirrored(const Picture& in, int bands) {
    return make_rows(in.width, in.height, bands, mirror_rows(in));
}

Shown mirrored_shown(const Picture& in, double display_scale) {
    return make_rows_shown(in.width, in.height, mirror_rows(in), display_scale);
}

std::optional<Picture> mirrored_display(const Picture& in, const Picture& in_display,
                                        double display_scale) {
    const Size target = display_size({in.width, in.height}, display_scale);
    if (target != Size{in_display.width, in_display.height}) return std::nullopt;
    // A picture shown at its own size is its own display copy.
    if (target == Size{in.width, in.height}) return std::nullopt;
    if (!mirrors_onto_itself(plan_area_reduction(in.width, in.height, target.width, target.height)))
        return std::nullopt;
    return mirrored(in_display, 1);
}

}  // namespace ostrelu
