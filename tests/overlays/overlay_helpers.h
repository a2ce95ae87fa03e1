/*
 * Builds overlay objects in memory for tests, setting only the fields given here and leaving the
 * others as OverlayObject initialises them.
 */
#pragma once

#include <string>

#include "document/editor_state.h"
#include "picture/picture.h"

namespace ostrelu::testing {

inline OverlayObject text_overlay(int x, int y, const std::string& text = "あ", int size = 30) {
    OverlayObject o;
    o.type = "text";
    o.content.text = text;
    o.content.font = {"Arial", size};
    o.content.fill = "red";
    o.x = x;
    o.y = y;
    return o;
}

// The same picture goes into content.img and tk, so both fields start out equal.
inline OverlayObject stamp_overlay(int x, int y, const Picture& picture) {
    OverlayObject o;
    o.type = "stamp";
    o.content.img = picture;
    o.tk = picture;
    o.x = x;
    o.y = y;
    return o;
}

inline OverlayObject stamp_overlay(int x, int y, int width, int height) {
    return stamp_overlay(x, y, solid_picture(width, height, {0, 0, 255, 255}));
}

}  // namespace ostrelu::testing
