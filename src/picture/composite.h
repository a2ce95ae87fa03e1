#pragma once

#include "picture/picture.h"

namespace ostrelu {

// Pastes `source` onto `destination` with its top-left corner at `at`, using the
// source's alpha as the mask, on all four channels, rounded to nearest; what
// falls outside the destination is cut off.
void masked_paste(PixelBuffer& destination, const Picture& source, Point at);

}  // namespace ostrelu
