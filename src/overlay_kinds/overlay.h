#pragma once

#include <variant>

#include "overlay_kinds/placement.h"
#include "overlay_kinds/stamp.h"
#include "overlay_kinds/text.h"
#include "picture/picture.h"

namespace ostrelu {

// One text or stamp laid over the picture, waiting to be fixed into it.
struct Overlay {
    std::variant<Text, Stamp> kind;
    Placement placement;
    friend bool operator==(const Overlay&, const Overlay&) = default;
};

// Each kind's behaviour, for any overlay: whether the pointer at `p` hits it,
// and painting it into a picture being flattened. Hit boxes ignore scale and
// angle: they are those of the unscaled, unturned overlay that the canvas
// shows. A kind without them does not compile.
inline bool hits(const Overlay& overlay, Point p) {
    return std::visit([&](const auto& kind) { return hits(kind, overlay.placement, p); },
                      overlay.kind);
}
inline void paint(PixelBuffer& canvas, const Overlay& overlay) {
    std::visit([&](const auto& kind) { paint(canvas, kind, overlay.placement); }, overlay.kind);
}

}  // namespace ostrelu
