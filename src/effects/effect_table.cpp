/*
 * Makes an effect's picture from its table entry: the size function sets the dimensions, then
 * make_rows runs the filler over them.
 */
#include "effects/effect_table.h"

#include <utility>

namespace ostrelu {

namespace {

// Keeps `in` by reference, so the picture must outlive the filler.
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

Picture make_picture(const OneClickEffect& effect, const Picture& in, RowSink* sink) {
    const Size size = effect.size({in.width, in.height});
    // Without a sink, when_whole changes nothing and the last return serves both kinds.
    if (sink && effect.hand_over == HandOver::when_whole) {
        Picture made = make_rows(size.width, size.height, Bands{}, rows_of(effect, in));
        hand_over(made, *sink);
        return made;
    }
    return make_rows(size.width, size.height, sink, rows_of(effect, in));
}

}  // namespace ostrelu
