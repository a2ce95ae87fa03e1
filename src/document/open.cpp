#include "document/open.h"

#include <memory>
#include <vector>

#include "document/history_commands.h"
#include "document/view.h"
#include "picture/codec.h"

namespace ostrelu {

void open_image(EditorState& s, const Callbacks& ui) {
    if (!ui.choose_open_path) return;
    const std::optional<std::string> path = ui.choose_open_path();
    if (!path) return;
    s.history.pause_making_ahead();
    // Decoded before anything changes: a file that cannot be read leaves the state as it was.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(read_picture_file(*path));
    const Picture picture = made_for_display(
        ui,
        [&](RowSink* sink) {
            return decode_picture_bytes(bytes->data(), bytes->size(), *path, sink);
        },
        true);
    // The history keeps the file's bytes and decodes them again when it needs
    // the picture, unless the pixels take less room than the file.
    StepRecipe recipe = KeptAsIs{};
    if (bytes->size() < picture.byte_size())
        recipe = MadeAnew{[bytes](const std::stop_token& stop) {
            return decode_picture_bytes(bytes->data(), bytes->size(), "picture in memory", nullptr,
                                        stop);
        }};
    start_afresh(s, ui, picture, std::move(recipe));
}

}  // namespace ostrelu
