#include "overlay_kinds/text.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "picture/colour.h"
#include "picture/composite.h"
#include "picture/text_render.h"

namespace ostrelu {

// Less than 50 pixels to either side of the position and 30 above or below it,
// whatever the text.
bool hits(const Text&, const Placement& at, Point p) {
    const std::int64_t dx = std::int64_t{p.x} - at.position.x;
    const std::int64_t dy = std::int64_t{p.y} - at.position.y;
    return std::llabs(dx) < 50 && std::llabs(dy) < 30;
}

void paint(PixelBuffer& canvas, const Text& text, const Placement& at) {
    const TextFont font = find_text_font();
    const std::optional<Rgba> colour = parse_colour(text.colour);
    if (!colour)
        throw std::invalid_argument("cannot draw text in the unknown colour \"" + text.colour +
                                    "\"");
    // Only the part of the text that falls on the picture is drawn, so a text
    // far larger than the picture costs no more than one that fits. The text's
    // colour is laid over the picture by the glyphs' coverage; the picture's
    // own alpha is never lowered by the anti-aliased edges.
    const std::int64_t x = at.position.x, y = at.position.y;
    const TextInk ink = render_text(text.text, font, text_pixel_size(text.font.size, at.scale),
                                    *colour, {-x, -y, canvas.width, canvas.height});
    if (!ink.picture.pixels) return;
    composite_over(canvas, ink.picture,
                   {static_cast<int>(x + ink.left), static_cast<int>(y + ink.top)});
}

}  // namespace ostrelu
