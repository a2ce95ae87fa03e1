#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

namespace {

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
    // The turn reads its input down the columns, a few cache lines of each
    // row at a time; stopping every few rows to reduce them for display
    // breaks the blocks it reads in, which costs more than reading the
    // turned picture once more to reduce it.
    Picture turned = quarter_turned_left(in);
    Picture display = make_display_copy(turned, display_scale);
    return {std::move(turned), std::move(display)};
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
