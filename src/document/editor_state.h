#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "document/history.h"
#include "overlay_kinds/overlay.h"
#include "picture/picture.h"

namespace ostrelu {

inline constexpr Size CANVAS_SIZE{800, 600};
inline constexpr Size MAX_DISPLAY_SIZE{800, 600};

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
    History history;                         // the steps of those two pictures
    Point picture_offset;                    // canvas position of the working picture's top-left
    std::vector<Overlay> overlays;           // in the order added; later ones lie over earlier ones
    Gesture gesture;

    friend bool operator==(const EditorState&, const EditorState&) = default;
};

}  // namespace ostrelu
