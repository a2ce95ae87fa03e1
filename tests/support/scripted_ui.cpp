/*
 * Answers the editor's dialog callbacks from queues filled beforehand, and counts or records each
 * call before its answer is taken.
 */
#include "support/scripted_ui.h"

namespace ostrelu::testing {

namespace {

template <class T>
std::optional<T> next(std::deque<std::optional<T>>& queue) {
    // A queued nullopt gives the same answer as an empty queue, but uses up its place.
    if (queue.empty()) return std::nullopt;
    std::optional<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

}  // namespace

// The lambdas capture this and the display goes out by address, so callbacks stay bound to this
// object, not to a copy.
Callbacks ScriptedUi::callbacks() {
    Callbacks ui;
    ui.choose_open_path = [this] {
        ++open_dialogs;
        return next(open_paths);
    };
    ui.choose_save_path = [this] {
        ++save_dialogs;
        return next(save_paths);
    };
    ui.ask_text = [this](const std::string& title, const std::string& prompt,
                         const std::string& initial) {
        prompts.push_back({title, prompt, initial});
        return next(texts);
    };
    // The two limits are ignored: a queued integer comes back even if it lies outside them.
    ui.ask_integer = [this](const std::string& title, const std::string& prompt, int initial, int,
                            int) {
        prompts.push_back({title, prompt, std::to_string(initial)});
        return next(integers);
    };
    ui.show_info = [this](const std::string& title, const std::string& message) {
        infos.emplace_back(title, message);
    };
    ui.draw = [this](const EditorState&) { ++draws; };
    ui.display = &display;
    return ui;
}

}  // namespace ostrelu::testing
