/*
 * Tests the pointer against a stamp and flattens stamps into a canvas. Painting works backwards
 * from the visible result: the canvas is cut against the frame of the scaled and turned stamp,
 * that window is traced back to the source area it needs, and just that area is resized, turned
 * and pasted.
 */
#include "overlay_kinds/stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "picture/composite.h"
#include "picture/resample.h"

namespace ostrelu {

namespace {

int scaled_side(int side, double scale) {
    // The cap comes before the cast, since converting a double beyond int's range is undefined.
    // Fractions are dropped but a side never vanishes: 15 at scale 0.1 gives 1, and so does 5.
    return std::max(1, static_cast<int>(std::min(std::trunc(side * scale), 1e9)));
}

}  // namespace

bool hits(const Stamp& stamp, const Placement& at, Point p) {
    const std::int64_t dx = std::int64_t{p.x} - at.position.x;
    const std::int64_t dy = std::int64_t{p.y} - at.position.y;
    return dx >= 0 && dx <= stamp.picture.width && dy >= 0 && dy <= stamp.picture.height;
}

// Only the part of the resized and turned stamp that falls on the canvas is
// made: a stamp scaled up many times over would not fit in memory whole.
void paint(PixelBuffer& canvas, const Stamp& stamp, const Placement& at) {
    const Picture& picture = stamp.picture;
    if (!picture.pixels) return;
    const int x = at.position.x, y = at.position.y;
    int width = picture.width, height = picture.height;
    if (at.scale != 1.0) {
        width = scaled_side(picture.width, at.scale);
        height = scaled_side(picture.height, at.scale);
    }
    const Area frame =
        at.angle != 0 ? turned_frame(width, height, at.angle) : Area{0, 0, width, height};
    // The canvas in the stamp's own coordinates: with x = -30, an unturned stamp 100 wide shows
    // its columns 30 to 99.
    const Area window = intersection(frame, {-x, -y, canvas.width, canvas.height});
    if (window.empty()) return;
    const Area needed = at.angle != 0 ? turn_source_area(width, height, at.angle, window) : window;
    if (needed.empty()) return;
    const bool resized = width != picture.width || height != picture.height;
    const Picture part = resized ? resize_lanczos3(picture, width, height, needed) : picture;
    // Where the part starts within the scaled stamp; a picture that was not resized is used whole,
    // so it starts at 0, 0.
    const Point part_at = resized ? Point{needed.x, needed.y} : Point{0, 0};
    if (at.angle == 0) {
        masked_paste(canvas, part, {x + part_at.x, y + part_at.y});
        return;
    }
    const Picture turned =
        turn_nearest(part, part_at.x, part_at.y, width, height, at.angle, window);
    masked_paste(canvas, turned, {x + window.x, y + window.y});
}

}  // namespace ostrelu
