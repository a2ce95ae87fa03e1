/*
 * Draws one RGBA picture onto another in place, by two different rules for alpha. Both entry
 * points clip the source rectangle to the destination, turn the overlap into row pointers and pass
 * each row to a per-pixel helper. composite_over walks its rows in the calling thread, while
 * masked_paste hands bands of rows to parallel_rows.
 */
#include "picture/composite.h"

#include <algorithm>
#include <cstring>

#include "picture/parallel.h"
#include "picture/resample.h"

namespace ostrelu {

namespace {

// Alpha is mixed like a colour, so a half-transparent source lowers an opaque destination: with m
// = 128, alpha 255 becomes (255·127 + 128·128 + 127) / 255 = 191.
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

// Out alpha = a + d·(1 − a) and out colour = (c·a + e·d·(1 − a)) / out alpha,
// for source colour c and alpha a over destination colour e and alpha d, in
// units of 255 and rounded to nearest.
void over_row(std::uint8_t* d, const std::uint8_t* s, int pixels) {
    for (int i = 0; i < pixels; ++i, d += 4, s += 4) {
        const unsigned a = s[3];
        if (a == 0) continue;
        const unsigned keep = 255 - a;
        // Both cases equal what the general formula gives, without its division.
        if (a == 255 || d[3] == 0) {
            std::memcpy(d, s, 4);
        } else if (d[3] == 255) {
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>((d[c] * keep + s[c] * a + 127) / 255);
        } else {
            const unsigned below = d[3] * keep;      // the destination's share, times 255
            const unsigned total = a * 255 + below;  // the out alpha, times 255
            // Here a and d[3] are both 1 to 254, so total is never zero, and the numerator stays
            // below 2^24. With both at 128, total is 48896: source 255 over 0 gives 170, and alpha
            // becomes 192.
            for (int c = 0; c < 3; ++c)
                d[c] =
                    static_cast<std::uint8_t>((s[c] * a * 255 + d[c] * below + total / 2) / total);
            d[3] = static_cast<std::uint8_t>((total + 127) / 255);
        }
    }
}

}  // namespace

void composite_over(PixelBuffer& destination, const Picture& source, Point at) {
    if (!source.pixels || !destination.pixels) return;
    const Area on = intersection(Area{at.x, at.y, source.width, source.height},
                                 {0, 0, destination.width, destination.height});
    if (on.empty()) return;
    for (int r = 0; r < on.height; ++r) {
        std::uint8_t* d = destination.row(on.y + r) + static_cast<std::size_t>(on.x) * 4;
        const std::uint8_t* s =
            source.row(on.y - at.y + r) + static_cast<std::size_t>(on.x - at.x) * 4;
        over_row(d, s, on.width);
    }
}

void masked_paste(PixelBuffer& destination, const Picture& source, Point at) {
    if (!source.pixels || !destination.pixels) return;
    const Area on = intersection(Area{at.x, at.y, source.width, source.height},
                                 {0, 0, destination.width, destination.height});
    if (on.empty()) return;
    const int columns = on.width;
    const int rows = on.height;
    // Offset into the source of the first visible pixel: at.x = -3 gives on.x = 0 and sx = 3.
    const int sx = on.x - at.x;
    const int sy = on.y - at.y;
    // Small pastes (text, little stamps) are not worth a thread.
    const int rows_per_band = std::max(16, (1 << 17) / columns);
    // Row r writes to its own destination row alone, so bands need no locking between them. A
    // paste 1000 pixels wide gets 131 rows per band; from 8192 wide, the minimum of 16 applies.
    parallel_rows(
        rows,
        [&](int first, int end) {
            for (int r = first; r < end; ++r) {
                std::uint8_t* d = destination.row(on.y + r) + static_cast<std::size_t>(on.x) * 4;
                const std::uint8_t* s = source.row(sy + r) + static_cast<std::size_t>(sx) * 4;
                blend_row(d, s, columns);
            }
        },
        rows_per_band);
}

}  // namespace ostrelu
