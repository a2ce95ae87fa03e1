#pragma once

#include "overlay_kinds/placement.h"
#include "picture/picture.h"

namespace ostrelu {

// A picture laid over the picture, top-left corner at the position. Its own
// size, unscaled and unturned, is what the canvas shows and what the pointer hits.
struct Stamp {
    Picture picture;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Whether the pointer at `p` falls on the unscaled, unturned stamp.
bool hits(const Stamp& stamp, const Placement& at, Point p);
// Paints the stamp, scaled and turned, into a picture being flattened.
void paint(PixelBuffer& canvas, const Stamp& stamp, const Placement& at);

}  // namespace ostrelu
