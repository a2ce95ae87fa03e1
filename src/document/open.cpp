#include "document/open.h"

#include <chrono>
#include <memory>
#include <vector>

#include "document/history.h"
#include "document/view.h"
#include "picture/codec.h"

namespace ostrelu {

void open_image(EditorState& s, const Callbacks& ui) {
    if (!ui.choose_open_path) return;
    const std::optional<std::string> path = ui.choose_open_path();
    if (!path) return;
    // Decoded before anything changes: a file that cannot be read leaves the state as it was.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_picture_file(*path));
    const auto start = std::chrono::steady_clock::now();
    const double display_scale = s.display_scale;
    const Shown decoded = decode_picture_bytes_shown(
        bytes->data(), bytes->size(), *path,
        [display_scale](Size size) { return display_size(size, display_scale); });
    const Picture& picture = decoded.picture;
    const double cost =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The history keeps the file's bytes and decodes them again when it needs
    // the picture, unless the pixels take less room than the file.
    StepRecipe recipe = KeptAsIs{};
    if (bytes->size() < picture.byte_size())
        recipe = MadeAnew{[bytes] { return decode_picture_bytes(bytes->data(), bytes->size()); }};
    keep_display_copy(s, picture, decoded.display);
    start_afresh(s, ui, picture, std::move(recipe), cost);
}

}  // namespace ostrelu
