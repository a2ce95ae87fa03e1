#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "picture/picture.h"

namespace ostrelu {

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr Size CANVAS_SIZE{800, 600};
inline constexpr Size MAX_DISPLAY_SIZE{800, 600};
inline constexpr std::size_t MAX_HISTORY = 20;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A font as the overlays keep it: family and whole-number size.
using FontSpec = std::pair<std::string, int>;

// What an overlay shows: the text fields for a "text", the picture for a "stamp".
struct OverlayContent {
    std::string text;
    FontSpec font;
    std::string fill;
    std::optional<Picture> img;
    friend bool operator==(const OverlayContent&, const OverlayContent&) = default;
};

// One text or stamp laid over the picture, waiting to be fixed into it.
struct OverlayObject {
    std::string type;             // "text" or "stamp"
    OverlayContent content;
    std::optional<Picture> tk;    // stamps: the displayable form, also the hit box
    int x = 50;
    int y = 50;
    std::optional<int> id;        // canvas item showing it, replaced at every redraw
    int angle = 0;                // degrees, counter-clockwise when flattened
    double scale = 1.0;           // never below 0.1
    friend bool operator==(const OverlayObject&, const OverlayObject&) = default;
};

// The picture itself, as the thing a gesture holds.
struct Background {
    friend bool operator==(const Background&, const Background&) = default;
};

// What a gesture holds: nothing, an overlay (its index in `temp_objects`), or the picture.
using HeldItem = std::variant<std::monostate, std::size_t, Background>;

struct GestureRecord {
    HeldItem item;
    int x = 0;
    int y = 0;
    std::string mode;  // "move", "scale", "rotate", or "" for none
    std::string type;  // "obj", "bg", or "" for none
    friend bool operator==(const GestureRecord&, const GestureRecord&) = default;
};

struct EditorState {
    std::optional<Picture> img;          // base picture: the sliders compute from it
    std::optional<Picture> img_display;  // working picture: shown, edited, flattened, saved
    std::optional<Picture> tk_img;       // display copy: the working picture reduced to fit
    std::vector<Picture> history;        // oldest first
    std::vector<Picture> redo_stack;     // most recently undone last
    std::optional<Picture> last_state;   // what "戻る" swaps with the working picture
    Point img_offset;
    std::vector<OverlayObject> temp_objects;
    GestureRecord drag_data;

    // The working picture that `tk_img` was made from, so that a redraw that
    // changed only overlays or the offset can reuse it.
    std::optional<Picture> tk_img_source;

    friend bool operator==(const EditorState&, const EditorState&) = default;
};

}  // namespace ostrelu
