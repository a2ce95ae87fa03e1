#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "effects/pixel_ops.h"

// Every one-click effect and every tone slider, each listed once: its command's
// name and the pixel operation behind it. The commands, the window's controls,
// the benchmarks and the tests all read these tables, so a new effect is one
// row here and its pixel operation in pixel_ops.h.
namespace ostrelu {

struct OneClickEffect {
    const char* name;
    // The new picture made from the working picture (see pixel_ops.h for `bands`).
    Picture (*pixels)(const Picture& in, int bands);
    // The same picture and its display copy, made in one pass.
    Shown (*shown)(const Picture& in, double display_scale);
    // Where the new display copy follows exactly from the working picture's
    // own (`in_display`, made for the same scale): that copy, or none where
    // it does not follow. Effects without this remake it from the new picture.
    std::optional<Picture> (*display_from_shown)(const Picture& in, const Picture& in_display,
                                                 double display_scale) = nullptr;
};

struct ToneSlider {
    const char* name;
    // What the slider blends the base picture with.
    Reference reference;
};

// In the order of their buttons.
inline constexpr OneClickEffect ONE_CLICK_EFFECTS[] = {
    {"rotate_left", quarter_turned_left, quarter_turned_left_shown},
    {"flip_horizontal", mirrored, mirrored_shown, mirrored_display},
    {"apply_blur", gaussian_blurred, gaussian_blurred_shown},
    {"apply_sharpen", sharpened, sharpened_shown},
    {"apply_grayscale", grayscale, grayscale_shown},
    {"apply_sepia", sepia, sepia_shown},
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
