#pragma once

#include "picture/picture.h"

namespace ostrelu {

// Pastes `source` onto `destination` with its top-left corner at `at`, using the
// source's alpha as the mask, on all four channels, rounded to nearest; what
// falls outside the destination is cut off.
void masked_paste(PixelBuffer& destination, const Picture& source, Point at);

// Lays `source` over `destination` with its top-left corner at `at`, the way
// ink is laid on paper ("over" compositing, straight alpha): each colour is
// mixed in by the source's alpha, and the destination's alpha only grows. Over
// an opaque destination the colours mix exactly as in masked_paste and the
// alpha stays 255; over a transparent one the source's own pixel results.
void composite_over(PixelBuffer& destination, const Picture& source, Point at);

}  // namespace ostrelu
