#include <algorithm>

#include "effects/pixel_ops.h"
#include "effects/pixel_words.h"

namespace ostrelu {

namespace {

// Square blocks small enough that the source rows a block reads stay in the
// first-level cache while the block is written.
constexpr int TILE = 64;

OSTRELU_VECTOR_CLONES
void mirror_row(const Pixel* __restrict src, Pixel* __restrict dst, int width) {
    for (int x = 0; x < width; ++x) dst[x] = src[width - 1 - x];
}

}  // namespace

// Output (x, y) comes from input (W - 1 - y, x): the top row becomes the left
// column, read from the bottom up.
Picture quarter_turned_left(const Picture& in, int bands) {
    const int w = in.width;
    PixelBuffer out(in.height, in.width);
    for_row_bands(out.height, bands, [&](int first, int end) {
        for (int y0 = first; y0 < end; y0 += TILE) {
            const int y1 = std::min(end, y0 + TILE);
            for (int x0 = 0; x0 < out.width; x0 += TILE) {
                const int x1 = std::min(out.width, x0 + TILE);
                for (int y = y0; y < y1; ++y) {
                    Pixel* dst = pixel_row(out, y);
                    const int src_x = w - 1 - y;
                    for (int x = x0; x < x1; ++x) dst[x] = pixel_row(in, x)[src_x];
                }
            }
        }
    });
    return std::move(out).freeze();
}

Picture mirrored(const Picture& in, int bands) {
    PixelBuffer out(in.width, in.height);
    for_row_bands(in.height, bands, [&](int first, int end) {
        for (int y = first; y < end; ++y) mirror_row(pixel_row(in, y), pixel_row(out, y), in.width);
    });
    return std::move(out).freeze();
}

}  // namespace ostrelu
