#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "document/steps.h"
#include "overlay_kinds/overlay.h"
#include "picture/picture.h"

namespace ostrelu {

inline constexpr Size CANVAS_SIZE{800, 600};
inline constexpr Size MAX_DISPLAY_SIZE{800, 600};
inline constexpr std::size_t MAX_HISTORY = 20;

// What a gesture holds: nothing, an overlay, or the picture itself.
struct HeldOverlay {
    std::size_t index = 0;  // in the state's `overlays`
    friend bool operator==(const HeldOverlay&, const HeldOverlay&) = default;
};
struct HeldPicture {
    friend bool operator==(const HeldPicture&, const HeldPicture&) = default;
};
using HeldItem = std::variant<std::monostate, HeldOverlay, HeldPicture>;

// What dragging does to a held overlay; the picture is always moved.
enum class GestureMode { none, move, scale, rotate };

// The pointer gesture in progress.
struct Gesture {
    HeldItem item;
    Point pointer;  // at the last press or motion that was handled
    GestureMode mode = GestureMode::none;
    friend bool operator==(const Gesture&, const Gesture&) = default;
};

struct EditorState {
    std::optional<Picture> base_picture;     // what the sliders compute from
    std::optional<Picture> working_picture;  // shown, edited, flattened and saved
    std::optional<Picture> display_copy;     // the working picture reduced to fit the canvas
    // The working picture that `display_copy` was made from, so that a redraw
    // that changed only overlays or the offset can reuse it.
    std::optional<Picture> display_copy_source;
    std::vector<Step> history;       // snapshots of the working picture, oldest first
    std::vector<Step> redo_stack;    // most recently undone last
    std::optional<Step> last_state;  // what "戻る" swaps with the working picture
    Point picture_offset;            // canvas position of the working picture's top-left
    std::vector<Overlay> overlays;   // in the order added; later ones lie over earlier ones
    Gesture gesture;
    // Device pixels per canvas pixel on the screen that shows the canvas (2 at
    // 200 % scaling): the display copy is made at the screen's own pixels.
    double display_scale = 1.0;

    // The steps whose pictures are the working and the base picture: what the
    // next effect and the next slider are made from.
    std::optional<Step> working_step;
    std::optional<Step> base_step;
    // Which recorded pictures stay in memory; the rest are made again on demand.
    std::shared_ptr<StepCache> step_cache;

    friend bool operator==(const EditorState&, const EditorState&) = default;
};

}  // namespace ostrelu
