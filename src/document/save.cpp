/*
 * Flattens the objects, asks for a path, encodes the working picture in the format that path
 * implies and writes it through the given file steps.
 */
#include "document/save.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/flatten.h"
#include "picture/codec.h"

namespace ostrelu {

void save_image(EditorState& s, const Callbacks& ui) {
    save_image(s, ui, real_file_steps());
}

void save_image(EditorState& s, const Callbacks& ui, const FileSteps& steps) {
    commit_objects(s, ui);
    if (!s.working_picture) return;
    if (!ui.choose_save_path) return;
    const std::optional<std::string> path = ui.choose_save_path();
    if (!path) return;
    const FileFormat format = format_for_path(*path);
    // Encoded in full before writing starts, so an encoding that throws leaves the file untouched.
    const std::vector<std::uint8_t> bytes = encode_picture(*s.working_picture, format);
    write_file_replacing(*path, bytes, steps);
    if (ui.show_info) ui.show_info("保存", "画像を保存しました\n" + *path);
}

}  // namespace ostrelu
