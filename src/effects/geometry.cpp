#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

Picture quarter_turned_left(const Picture& in, int bands) {
    PixelBuffer out(in.height, in.width);
    for_row_bands(out.height, bands, [&](int first, int end) {
        kernels::quarter_turn_rows(in.data(), in.width, in.height, out.data(), first, end);
    });
    return std::move(out).freeze();
}

Picture mirrored(const Picture& in, int bands) {
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) kernels::mirror_row(in.row(y), out.row(y), in.width);
    });
    return std::move(out).freeze();
}

}  // namespace ostrelu
