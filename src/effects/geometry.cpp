/*
 * Fills output rows for the turn and the mirror through the row kernels.
 */
#include "effects/pixel_ops.h"
#include "effects/row_kernels.h"

namespace ostrelu {

// Output row y reads source column width - 1 - y: at width 4, row 0 takes column 3.
void quarter_turned_left_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    kernels::quarter_turn_rows(in.data(), in.width, in.height, out.data(), first, end);
}

void mirrored_rows(const Picture& in, PixelBuffer& out, int first, int end) {
    for (int y = first; y < end; ++y) kernels::mirror_row(in.row(y), out.row(y), in.width);
}

}  // namespace ostrelu
