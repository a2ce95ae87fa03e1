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

    OverlayObject stamp_overlay;
    stamp_overlay.type = "stamp";
    // Our pictures are already what the canvas displays, so the stamp is its
    // own displayable form; sharing the pixels costs nothing.
    stamp_overlay.tk = stamp;
    stamp_overlay.content.img = std::move(stamp);
    s.temp_objects.push_back(std::move(stamp_overlay));
    update_canvas(s, ui);
}

}  // namespace ostrelu
