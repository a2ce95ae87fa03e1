#pragma once

#include "picture/picture.h"

namespace ostrelu {

// Resamples to exactly width × height with a Lanczos (a = 3) kernel, stretched
// over the source pixels when reducing, enlarging and reducing alike. Colours
// are weighted by their alpha, so a transparent pixel's colour never bleeds
// into its neighbours.
Picture resize_lanczos3(const Picture& source, int width, int height);

// Turns the picture `degrees` counter-clockwise about its centre into a frame
// just large enough for all of it; added corners are transparent. Each pixel
// takes the source pixel under its centre, so a quarter turn is exact.
Picture turn_nearest(const Picture& source, int degrees);

}  // namespace ostrelu
