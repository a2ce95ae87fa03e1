#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostrelu {

struct EditorState;
class Display;

// Everything a command needs from the outside world. The window fills it
// with real dialogs; tests fill it with scripted answers. A missing callback
// behaves like a cancelled dialog.
struct Callbacks {
    // The picture-file dialog: a path in UTF-8, or nothing when cancelled.
    std::function<std::optional<std::string>()> choose_open_path;
    // The save dialog; a name typed without an extension gets ".png".
    std::function<std::optional<std::string>()> choose_save_path;
    // A line of text: title, prompt, starting value.
    std::function<std::optional<std::string>(const std::string&, const std::string&,
                                             const std::string&)>
        ask_text;
    // A whole number: title, prompt, starting value, lowest and highest accepted.
    std::function<std::optional<int>(const std::string&, const std::string&, int, int, int)>
        ask_integer;
    // The information box: title, message.
    std::function<void(const std::string&, const std::string&)> show_info;
    // Puts the state on screen: the display copy at the offset, then the overlays
    // in order.
    std::function<void(const EditorState&)> draw;
    // The canvas's display copy of the working picture (see view.h), which
    // the commands make along with each new picture; none makes no copy.
    Display* display = nullptr;
};

}  // namespace ostrelu
