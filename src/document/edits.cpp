#include "document/edits.h"

#include <cmath>
#include <optional>

#include "document/history_commands.h"
#include "document/view.h"

namespace ostrelu {

namespace {

// Where the effect commutes with the reduction to the canvas's copy, the copy
// held of its input gives the new one: the effect made of a picture of the
// copy's size rather than of the photo's.
std::optional<Picture> copy_from_held(const Display& display, const OneClickEffect& effect,
                                      const Picture& in) {
    const Picture* held = display.copy_of(in);
    const Size size = effect.size({in.width, in.height});
    if (!held || !effect.commutes_with || size != Size{in.width, in.height}) return std::nullopt;
    const Size target = display.fit().size_for(size);
    // A picture shown at its own size is its own copy.
    if (target != Size{held->width, held->height} || target == size) return std::nullopt;
    if (!effect.commutes_with(
            plan_area_reduction(size.width, size.height, target.width, target.height)))
        return std::nullopt;
    return make_picture(effect, *held, in_turn(1));
}

}  // namespace

void apply_effect(EditorState& s, const Callbacks& ui, const OneClickEffect& effect) {
    if (!s.working_picture) return;
    s.history.pause_making_ahead();
    const Picture& in = *s.working_picture;
    std::optional<Picture> made;
    if (ui.display)
        if (std::optional<Picture> copy = copy_from_held(*ui.display, effect, in)) {
            made = make_picture(effect, in);
            ui.display->keep(*made, *copy);
        }
    if (!made)
        made = made_for_display(ui, [&](RowSink* sink) { return make_picture(effect, in, sink); });
    commit_edit(s, ui, *made, [effect](const Picture& p) { return make_picture(effect, p); });
}

// Sliders always start again from the base picture, which they leave as it is,
// so moving them back and forth never drifts.
void adjust_tone(EditorState& s, const Callbacks& ui, const ToneSlider& slider, double factor) {
    // A slider only ever reports a number; anything else is not a value to apply.
    if (!s.base_picture || !std::isfinite(factor)) return;
    s.history.pause_making_ahead();
    const Picture& base = *s.base_picture;
    const Reference reference = slider.reference;
    const Picture made = made_for_display(ui, [&](RowSink* sink) {
        return make_rows(base.width, base.height, sink, tone_rows(base, reference, factor));
    });
    commit_from_base(s, ui, made, [reference, factor](const Picture& from) {
        return enhanced(from, reference, factor);
    });
}

}  // namespace ostrelu
