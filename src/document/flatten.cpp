#include "document/flatten.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "document/history.h"
#include "document/view.h"
#include "picture/colour.h"
#include "picture/parallel.h"
#include "picture/resample.h"
#include "picture/text_render.h"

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

Picture text_picture(const TextMask& mask, Rgba colour) {
    PixelBuffer buf(mask.width, mask.height);
    std::uint8_t* d = buf.data();
    for (std::uint8_t coverage : mask.coverage) {
        d[0] = colour.r;
        d[1] = colour.g;
        d[2] = colour.b;
        d[3] = static_cast<std::uint8_t>((coverage * colour.a + 127) / 255);
        d += 4;
    }
    return std::move(buf).freeze();
}

void paint_text(PixelBuffer& canvas, const OverlayObject& o) {
    const TextFont font = find_text_font();
    const std::optional<Rgba> colour = parse_colour(o.content.fill);
    if (!colour)
        throw std::invalid_argument("cannot draw text in the unknown colour \"" + o.content.fill +
                                    "\"");
    const TextMask mask =
        render_text_mask(o.content.text, font, text_pixel_size(o.content.font.second, o.scale));
    if (mask.width == 0 || mask.height == 0) return;
    masked_paste(canvas, text_picture(mask, *colour), {o.x + mask.left, o.y + mask.top});
}

int scaled_side(int side, double scale) {
    return std::max(1, static_cast<int>(std::min(std::trunc(side * scale), 1e9)));
}

// Only the part of the resized and turned stamp that falls on the canvas is
// made: a stamp scaled up many times over would not fit in memory whole.
void paint_stamp(PixelBuffer& canvas, const OverlayObject& o) {
    if (!o.content.img) return;
    const Picture& img = *o.content.img;
    int width = img.width, height = img.height;
    if (o.scale != 1.0) {
        width = scaled_side(img.width, o.scale);
        height = scaled_side(img.height, o.scale);
    }
    const Area frame =
        o.angle != 0 ? turned_frame(width, height, o.angle) : Area{0, 0, width, height};
    const Area window = intersection(frame, {-o.x, -o.y, canvas.width, canvas.height});
    if (window.empty()) return;
    const Area needed = o.angle != 0 ? turn_source_area(width, height, o.angle, window) : window;
    if (needed.empty()) return;
    const bool resized = width != img.width || height != img.height;
    const Picture part = resized ? resize_lanczos3(img, width, height, needed) : img;
    const Point part_at = resized ? Point{needed.x, needed.y} : Point{0, 0};
    if (o.angle == 0) {
        masked_paste(canvas, part, {o.x + part_at.x, o.y + part_at.y});
        return;
    }
    const Picture turned = turn_nearest(part, part_at.x, part_at.y, width, height, o.angle, window);
    masked_paste(canvas, turned, {o.x + window.x, o.y + window.y});
}

// Everything is painted into a new picture first, so that a failure part way
// leaves the state as it was.
Picture flattened(const EditorState& s) {
    PixelBuffer canvas(CANVAS_SIZE.width, CANVAS_SIZE.height);
    std::memset(canvas.data(), 255, canvas.byte_size());  // opaque white
    masked_paste(canvas, *s.img_display, s.img_offset);
    for (const OverlayObject& o : s.temp_objects) {
        if (o.type == "text")
            paint_text(canvas, o);
        else if (o.type == "stamp")
            paint_stamp(canvas, o);
    }
    return std::move(canvas).freeze();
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

void commit_objects(EditorState& s, const Callbacks& ui) {
    if (!s.img_display) return;
    const Picture flat = flattened(s);
    s.img_display = flat;
    s.img = flat;
    s.temp_objects.clear();
    s.img_offset = {0, 0};
    add_history(s);
    update_canvas(s, ui);
}

}  // namespace ostrelu
