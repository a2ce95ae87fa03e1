#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "effects/pixel_ops.h"
#include "picture/reduce_rows.h"
#include "picture/row_sink.h"

// Every one-click effect and every tone slider, each listed once: its command's
// name and the pixel operation behind it. The commands, the window's controls,
// the benchmarks and the tests all read these tables, so a new effect is one
// row here and its row filler in pixel_ops.h.
namespace ostrelu {

// When an effect hands its rows to a sink: band by band as it makes them, or
// once the whole picture is made.
enum class HandOver { as_made, when_whole };

struct OneClickEffect {
    const char* name;
    // The size of the new picture made from a working picture of `in`.
    Size (*size)(Size in);
    // Its rows, from the working picture.
    RowFiller rows;
    HandOver hand_over = HandOver::as_made;
    // For an effect that keeps the size: whether reducing its picture by
    // `plan` gives the same as the effect made of the input reduced by
    // `plan`, so that a reduction held of the input gives the new one at the
    // reduction's cost. None where that never holds.
    bool (*commutes_with)(const AreaReduction& plan) = nullptr;
};

// The picture `effect` makes of `in`, its rows handed to `sink` where one is given.
Picture make_picture(const OneClickEffect& effect, const Picture& in, RowSink* sink = nullptr);
// The same, its rows made in `bands` (tests compare the splits).
Picture make_picture(const OneClickEffect& effect, const Picture& in, Bands bands);

constexpr Size same_size(Size in) {
    return in;
}
constexpr Size turned_size(Size in) {
    return {in.height, in.width};
}

struct ToneSlider {
    const char* name;
    // What the slider blends the base picture with.
    Reference reference;
};

// In the order of their buttons.
inline constexpr OneClickEffect ONE_CLICK_EFFECTS[] = {
    // The turn reads its input down the columns, a few cache lines of each
    // row at a time; stopping every few rows to hand them over (to be
    // reduced, say) breaks the blocks it reads in, which costs more than
    // reading the turned picture once more.
    {"rotate_left", turned_size, quarter_turned_left_rows, HandOver::when_whole},
    {"flip_horizontal", same_size, mirrored_rows, HandOver::as_made, mirrors_onto_itself},
    {"apply_blur", same_size, gaussian_blurred_rows},
    {"apply_sharpen", same_size, sharpened_rows},
    {"apply_grayscale", same_size, grayscale_rows},
    {"apply_sepia", same_size, sepia_rows},
};

inline constexpr ToneSlider TONE_SLIDERS[] = {
    {"adjust_brightness", Reference::black},
    {"adjust_contrast", Reference::mean_gray},
    {"adjust_colour", Reference::grayscale},
};

// The row of that name; naming no row does not compile.
consteval const OneClickEffect& one_click_effect(std::string_view name) {
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
        if (name == effect.name) return effect;
    throw "no one-click effect of that name";
}

consteval const ToneSlider& tone_slider(std::string_view name) {
    for (const ToneSlider& slider : TONE_SLIDERS)
        if (name == slider.name) return slider;
    throw "no tone slider of that name";
}

// A command's name names one control and one benchmark.
consteval bool names_are_unique() {
    std::string_view names[std::size(ONE_CLICK_EFFECTS) + std::size(TONE_SLIDERS)];
    std::size_t count = 0;
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS) names[count++] = effect.name;
    for (const ToneSlider& slider : TONE_SLIDERS) names[count++] = slider.name;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (names[i] == names[j]) return false;
    return true;
}
static_assert(names_are_unique(), "two effects or sliders share a name");

}  // namespace ostrelu
