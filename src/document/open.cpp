#include "document/open.h"

#include "document/history.h"
#include "picture/codec.h"

namespace ostrelu {

void open_image(EditorState& s, const Callbacks& ui) {
    if (!ui.choose_open_path) return;
    const std::optional<std::string> path = ui.choose_open_path();
    if (!path) return;
    // Decoded before anything changes: a file that cannot be read leaves the state as it was.
    const Picture picture = decode_picture(*path);
    start_afresh(s, ui, picture);
}

}  // namespace ostrelu
