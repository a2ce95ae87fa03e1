#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

void quarter_turned_left_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    kernels::quarter_turn_rows(in.data(), in.width, in.height, out.data(), first, end);
}

void mirrored_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    for (int y = first; y < end; ++y) kernels::mirror_row(in.row(y), out.row(y), in.width);
}

std::optional<Picture> mirrored_display(const Picture& in, const Picture& in_display, Size target) {
    if (target != Size{in_display.width, in_display.height}) return std::nullopt;
    // A picture shown at its own size is its own display copy.
    if (target == Size{in.width, in.height}) return std::nullopt;
    if (!mirrors_onto_itself(plan_area_reduction(in.width, in.height, target.width, target.height)))
        return std::nullopt;
    return make_rows(in_display.width, in_display.height, in_turn(1),
                     [&in_display](PixelBuffer& out, int first, int end) {
                         mirrored_rows(in_display, out, first, end);
                     });
}

}  // namespace ostrelu
