#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/callbacks.h"
#include "document/editor_state.h"
#include "document/view.h"

namespace ostrelu::testing {

// Dialog answers given in advance, and a record of what the commands asked and showed.
// An empty queue answers like a cancelled dialog.
struct ScriptedUi {
    std::deque<std::optional<std::string>> open_paths;
    std::deque<std::optional<std::string>> save_paths;
    std::deque<std::optional<std::string>> texts;
    std::deque<std::optional<int>> integers;

    struct Prompt {
        std::string title;
        std::string prompt;
        std::string initial;
    };
    std::vector<Prompt> prompts;  // every text and integer prompt, in order
    std::vector<std::pair<std::string, std::string>> infos;
    int open_dialogs = 0;
    int save_dialogs = 0;
    int draws = 0;
    // The canvas's display copy, as the window keeps it.
    Display display;

    // Callbacks that answer from the queues above; keep this object alive while they are used.
    Callbacks callbacks();
};

}  // namespace ostrelu::testing
