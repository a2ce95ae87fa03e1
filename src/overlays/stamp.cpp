/*
 * Asks for a picture file and appends it as a stamp with the default placement, then refreshes the
 * canvas. Without a chosen path nothing changes.
 */
#include <optional>
#include <string>
#include <utility>

#include "document/view.h"
#include "overlays/overlays.h"
#include "picture/codec.h"

namespace ostrelu {

void add_stamp(EditorState& s, const Callbacks& ui) {
    if (!ui.choose_open_path) return;
    const std::optional<std::string> path = ui.choose_open_path();
    if (!path) return;
    // Decoding throws before anything is added.
    Picture stamp = decode_picture(*path);
    s.overlays.push_back({Stamp{std::move(stamp)}, {}});
    update_canvas(s, ui);
}

}  // namespace ostrelu
