#include <cstdint>
#include <cstdlib>

#include "document/view.h"
#include "overlays/overlays.h"

namespace ostrelu {

namespace {

// Hit boxes ignore `scale` and `angle`: they are those of the unscaled, unturned
// overlay that the canvas shows.
bool hits(const OverlayObject& o, Point p) {
    const std::int64_t dx = std::int64_t{p.x} - o.x;
    const std::int64_t dy = std::int64_t{p.y} - o.y;
    if (o.type == "text") return std::llabs(dx) < 50 && std::llabs(dy) < 30;
    if (o.type == "stamp" && o.tk)
        return dx >= 0 && dx <= o.tk->width && dy >= 0 && dy <= o.tk->height;
    return false;
}

// The overlay a gesture holds, or null when it holds none or the list has
// changed under it (emptied by flattening or reset).
OverlayObject* held_overlay(EditorState& s) {
    const auto* index = std::get_if<std::size_t>(&s.drag_data.item);
    if (!index || *index >= s.temp_objects.size()) return nullptr;
    return &s.temp_objects[*index];
}

void change_overlay(OverlayObject& o, const std::string& mode, int dx, int dy) {
    if (mode == "move") {
        o.x += dx;
        o.y += dy;
    } else if (mode == "scale") {
        o.scale *= 1.0 + dy / 100.0;
        if (o.scale < 0.1) o.scale = 0.1;
    } else if (mode == "rotate") {
        o.angle += dx;
    }
}

}  // namespace

void on_click(EditorState& s, const Callbacks&, Point pointer, bool shift, bool control) {
    GestureRecord& d = s.drag_data;
    d.mode = shift ? "scale" : control ? "rotate" : "move";
    d.item = std::monostate{};
    for (std::size_t i = s.temp_objects.size(); i-- > 0;) {
        if (hits(s.temp_objects[i], pointer)) {
            d.item = i;
            d.x = pointer.x;
            d.y = pointer.y;
            d.type = "obj";
            return;
        }
    }
    if (s.img_display) {
        d.item = Background{};
        d.x = pointer.x;
        d.y = pointer.y;
        d.type = "bg";
    }
}

void on_drag(EditorState& s, const Callbacks& ui, Point pointer) {
    GestureRecord& d = s.drag_data;
    OverlayObject* overlay = held_overlay(s);
    const bool background = std::holds_alternative<Background>(d.item);
    if (!overlay && !background) return;

    const int dx = pointer.x - d.x;
    const int dy = pointer.y - d.y;
    if (overlay) {
        change_overlay(*overlay, d.mode, dx, dy);
    } else {
        s.img_offset.x += dx;
        s.img_offset.y += dy;
    }
    d.x = pointer.x;
    d.y = pointer.y;
    update_canvas(s, ui);
}

void on_release(EditorState& s, const Callbacks&) {
    s.drag_data.item = std::monostate{};
    s.drag_data.mode.clear();
}

}  // namespace ostrelu
