#pragma once

#include <vips/vips8>

#include "picture/picture.h"

namespace ostrelu {

// Starts libvips once for the whole program: no operation cache (it would hold
// pictures alive and can hand back stale results), warnings kept off the console.
void start_vips();

// A 4-band uchar image over the picture's own pixels, without a copy. The image
// keeps the pixels alive for as long as it exists. Tagged "multiband" so that
// libvips never premultiplies it behind our back.
vips::VImage to_vips(const Picture& picture);

// Renders a 4-band uchar image into a new picture.
Picture from_vips(const vips::VImage& image);

}  // namespace ostrelu
