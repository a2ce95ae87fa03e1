/*
 * Tests the pointer against a fixed box and flattens text into a canvas. Painting resolves font
 * and colour, renders the glyphs as a coverage mask, turns that into a picture of one colour whose
 * alpha follows the coverage, and pastes it at the position plus the mask's offset.
 */
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "overlays/kinds/overlay.h"
#include "picture/colour.h"
#include "picture/composite.h"
#include "picture/text_render.h"

namespace ostrelu {

namespace {

Picture text_picture(const TextMask& mask, Rgba colour) {
    PixelBuffer buf(mask.width, mask.height);
    std::uint8_t* d = buf.data();
    for (std::uint8_t coverage : mask.coverage) {
        d[0] = colour.r;
        d[1] = colour.g;
        d[2] = colour.b;
        // Adding 127 rounds to the nearest value: coverage 129 with alpha 128 is 64.75, stored as
        // 65.
        d[3] = static_cast<std::uint8_t>((coverage * colour.a + 127) / 255);
        d += 4;
    }
    return std::move(buf).freeze();
}

}  // namespace

// Less than 50 pixels to either side of the position and 30 above or below it,
// whatever the text.
bool hits(const Text&, const Placement& at, Point p) {
    // Widened to 64 bits so that the difference of two distant int coordinates cannot overflow.
    const std::int64_t dx = std::int64_t{p.x} - at.position.x;
    const std::int64_t dy = std::int64_t{p.y} - at.position.y;
    return std::llabs(dx) < 50 && std::llabs(dy) < 30;
}

void paint(PixelBuffer& canvas, const Text& text, const Placement& at) {
    const TextFont font = find_text_font();
    const std::optional<Rgba> colour = parse_colour(text.colour);
    // Checked before anything is drawn, so an unknown colour leaves the canvas unchanged.
    if (!colour)
        throw std::invalid_argument("cannot draw text in the unknown colour \"" + text.colour +
                                    "\"");
    const TextMask mask =
        render_text_mask(text.text, font, text_pixel_size(text.font.size, at.scale));
    if (mask.width == 0 || mask.height == 0) return;
    masked_paste(canvas, text_picture(mask, *colour),
                 {at.position.x + mask.left, at.position.y + mask.top});
}

}  // namespace ostrelu
