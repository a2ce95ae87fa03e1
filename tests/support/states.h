#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "document/callbacks.h"
#include "document/editor_state.h"

namespace ostrelu::testing {

// A state with something in every field that a failed command could disturb:
// a history with a step to redo, a moved picture, a text and a scaled stamp,
// a gesture under way, and the canvas drawn.
EditorState busy_state(const Callbacks& ui);

// What can be seen of a history, as plain values to keep and compare: steps
// are equal when they are the same step, and the cache when it is the same
// cache, as the history itself compares them.
struct HistorySnapshot {
    std::vector<Step> steps;
    std::vector<Step> redo_steps;
    std::optional<Step> working;
    std::optional<Step> base;
    std::optional<Step> last;
    std::shared_ptr<StepCache> cache;
    friend bool operator==(const HistorySnapshot&, const HistorySnapshot&) = default;
};

// Everything observable in an editor state; a history cannot be copied, a
// snapshot can. Pictures compare by their pixels.
struct StateSnapshot {
    std::optional<Picture> base_picture;
    std::optional<Picture> working_picture;
    HistorySnapshot history;
    Point picture_offset;
    std::vector<Overlay> overlays;
    Gesture gesture;
    friend bool operator==(const StateSnapshot&, const StateSnapshot&) = default;
};

HistorySnapshot snapshot(const History& history);
StateSnapshot snapshot(const EditorState& s);

// What a failed comparison shows: sizes and pixel checksums of the pictures,
// the steps by address, the overlays and the gesture in words.
void PrintTo(const HistorySnapshot& history, std::ostream* out);
void PrintTo(const StateSnapshot& s, std::ostream* out);

}  // namespace ostrelu::testing
