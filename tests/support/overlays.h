#pragma once

#include <string>

#include "document/editor_state.h"
#include "picture/picture.h"

namespace ostrelu::testing {

// A text overlay as "文字追加" makes it, at (x, y).
inline Overlay text_overlay(int x, int y, const std::string& text = "あ", int size = 30,
                            const std::string& colour = "red") {
    return {Text{text, Font{"Arial", size}, colour}, Placement{{x, y}}};
}

// A stamp overlay of `picture`, top-left at (x, y).
inline Overlay stamp_overlay(int x, int y, const Picture& picture) {
    return {Stamp{picture}, Placement{{x, y}}};
}

// A blue stamp of width × height.
inline Overlay stamp_overlay(int x, int y, int width, int height) {
    return stamp_overlay(x, y, solid_picture(width, height, {0, 0, 255, 255}));
}

// `overlay` scaled and turned as the gestures would leave it.
inline Overlay scaled_turned(Overlay overlay, double scale, int angle) {
    overlay.placement.scale = scale;
    overlay.placement.angle = angle;
    return overlay;
}

}  // namespace ostrelu::testing
