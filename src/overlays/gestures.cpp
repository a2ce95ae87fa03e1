/*
 * Turns press, drag and release into changes of one held item, remembered in the state's gesture.
 * A press picks an overlay, or else the picture, and fixes the mode; each drag applies the step
 * since the previous event and refreshes the canvas; release lets go.
 */
#include "overlays/gestures.h"

#include <cstddef>
#include <variant>

#include "document/view.h"

namespace ostrelu {

namespace {

// The overlay a gesture holds, or null when it holds none or the list has
// changed under it (emptied by flattening or reset).
Overlay* held_overlay(EditorState& s) {
    const auto* held = std::get_if<HeldOverlay>(&s.gesture.item);
    if (!held || held->index >= s.overlays.size()) return nullptr;
    return &s.overlays[held->index];
}

void drag_overlay(Placement& at, GestureMode mode, int dx, int dy) {
    switch (mode) {
        case GestureMode::move:
            at.position.x += dx;
            at.position.y += dy;
            break;
        case GestureMode::scale:
            // Steps multiply: dragging down 20 pixels in one event gives 1.2 times the scale. A
            // step of -100 or less would make it zero or negative, which the floor below turns
            // into 0.1.
            at.scale *= 1.0 + dy / 100.0;
            if (at.scale < 0.1) at.scale = 0.1;
            break;
        case GestureMode::rotate:
            // One degree per pixel to the right; the sum is not wrapped at 360.
            at.angle += dx;
            break;
        case GestureMode::none:
            break;
    }
}

}  // namespace

void on_click(EditorState& s, const Callbacks&, Point pointer, bool shift, bool control) {
    Gesture& g = s.gesture;
    // Shift wins when both keys are held.
    g.mode = shift ? GestureMode::scale : control ? GestureMode::rotate : GestureMode::move;
    g.item = std::monostate{};
    // Runs from the last overlay to the first, so the latest added wins where several overlap; an
    // empty list skips the loop.
    for (std::size_t i = s.overlays.size(); i-- > 0;) {
        if (hits(s.overlays[i], pointer)) {
            g.item = HeldOverlay{i};
            g.pointer = pointer;
            return;
        }
    }
    if (s.working_picture) {
        g.item = HeldPicture{};
        g.pointer = pointer;
    }
}

void on_drag(EditorState& s, const Callbacks& ui, Point pointer) {
    Gesture& g = s.gesture;
    Overlay* overlay = held_overlay(s);
    const bool picture = std::holds_alternative<HeldPicture>(g.item);
    if (!overlay && !picture) return;

    const int dx = pointer.x - g.pointer.x;
    const int dy = pointer.y - g.pointer.y;
    if (overlay) {
        drag_overlay(overlay->placement, g.mode, dx, dy);
    } else {
        // The picture only moves, whatever the mode.
        s.picture_offset.x += dx;
        s.picture_offset.y += dy;
    }
    // The next drag measures from here; keeping the press point would count earlier movement
    // again.
    g.pointer = pointer;
    update_canvas(s, ui);
}

void on_release(EditorState& s, const Callbacks&) {
    s.gesture.item = std::monostate{};
    s.gesture.mode = GestureMode::none;
}

}  // namespace ostrelu
