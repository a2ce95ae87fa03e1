#include "effects/effect_table.h"

#include <utility>

namespace ostrelu {

namespace {

auto rows_of(const OneClickEffect& effect, const Picture& in) {
    return [rows = effect.rows, &in](PixelBuffer& out, int first, int end) {
        rows(in, out, first, end);
    };
}

}  // namespace

Picture make_picture(const OneClickEffect& effect, const Picture& in, Bands bands) {
    const Size size = effect.size({in.width, in.height});
    return make_rows(size.width, size.height, bands, rows_of(effect, in));
}

Shown make_picture(const OneClickEffect& effect, const Picture& in,
                   const std::optional<DisplayFit>& display, const Picture* in_display) {
    const Size size = effect.size({in.width, in.height});
    if (display && in_display && effect.display_from_shown)
        if (std::optional<Picture> copy =
                effect.display_from_shown(in, *in_display, display->size_for(size)))
            return {make_picture(effect, in), std::move(copy)};
    if (display && effect.display_pass == DisplayPass::afterwards) {
        Picture made = make_picture(effect, in);
        Picture copy = display_copy(made, *display);
        return {std::move(made), std::move(copy)};
    }
    return make_rows(size.width, size.height, display, rows_of(effect, in));
}

}  // namespace ostrelu
