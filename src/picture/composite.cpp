#include "picture/composite.h"

#include <algorithm>
#include <cstring>

#include "picture/parallel.h"

namespace ostrelu {

namespace {

void blend_row(std::uint8_t* d, const std::uint8_t* s, int pixels) {
    for (int i = 0; i < pixels; ++i, d += 4, s += 4) {
        const unsigned m = s[3];
        if (m == 255) {
            std::memcpy(d, s, 4);
        } else if (m != 0) {
            const unsigned keep = 255 - m;
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<std::uint8_t>((d[c] * keep + s[c] * m + 127) / 255);
        }
    }
}

}  // namespace

void masked_paste(PixelBuffer& destination, const Picture& source, Point at) {
    if (!source.pixels || !destination.pixels) return;
    const long long x0 = std::max<long long>(0, at.x);
    const long long y0 = std::max<long long>(0, at.y);
    const long long x1 =
        std::min<long long>(destination.width, static_cast<long long>(at.x) + source.width);
    const long long y1 =
        std::min<long long>(destination.height, static_cast<long long>(at.y) + source.height);
    if (x0 >= x1 || y0 >= y1) return;
    const int columns = static_cast<int>(x1 - x0);
    const int rows = static_cast<int>(y1 - y0);
    const int sx = static_cast<int>(x0 - at.x);
    const int sy = static_cast<int>(y0 - at.y);
    // Small pastes (text, little stamps) are not worth a thread.
    const int rows_per_band = std::max(16, (1 << 17) / columns);
    parallel_rows(
        rows,
        [&](int first, int end) {
            for (int r = first; r < end; ++r) {
                std::uint8_t* d = destination.row(static_cast<int>(y0) + r) + x0 * 4;
                const std::uint8_t* s = source.row(sy + r) + static_cast<std::size_t>(sx) * 4;
                blend_row(d, s, columns);
            }
        },
        rows_per_band);
}

}  // namespace ostrelu
