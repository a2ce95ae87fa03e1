#pragma once

#include "picture/picture.h"

namespace ostrelu {

// Resamples to width × height with a Lanczos (a = 3) kernel, stretched over
// the source pixels when reducing, enlarging and reducing alike. Colours are
// weighted by their alpha, so a transparent pixel's colour never bleeds into
// its neighbours. Only the pixels of `part` of the result are made, so that a
// huge enlargement of which little is seen costs little.
Picture resize_lanczos3(const Picture& source, int width, int height, Area part);
Picture resize_lanczos3(const Picture& source, int width, int height);

// The frame that holds a width × height picture turned by `degrees`.
Area turned_frame(int width, int height, int degrees);

// The pixels of the unturned picture that `window` of the turned frame reads.
Area turn_source_area(int width, int height, int degrees, Area window);

// Turns a width × height picture `degrees` counter-clockwise about its centre
// into its turned frame; added corners are transparent. Each pixel takes the
// source pixel under its centre, so a quarter turn is exact. Only `window` of
// the frame is made, and the source is given as the piece `part` placed at
// (`part_at_x`, `part_at_y`) of the unturned picture, which must hold
// turn_source_area(...) of it.
Picture turn_nearest(const Picture& part, int part_at_x, int part_at_y, int width, int height,
                     int degrees, Area window);
Picture turn_nearest(const Picture& source, int degrees);

}  // namespace ostrelu
