#pragma once

#include <string>

#include "document/editor_state.h"
#include "picture/picture.h"

namespace ostrelu::bench {

inline constexpr int PHOTO_WIDTH = 6000;
inline constexpr int PHOTO_HEIGHT = 4000;

// A photo-like picture: smooth gradients with grain, opaque. Made once per
// (width, height, seed) and kept for the whole run.
const Picture& photo(int width = PHOTO_WIDTH, int height = PHOTO_HEIGHT, unsigned seed = 1);

// The 24 MP photo written as a JPEG at quality 75 to a temporary file, made on
// first use and removed at exit.
const std::string& jpeg_24mp_path();

// A temporary file name with the given extension, removed at exit.
std::string temporary_path(const std::string& extension);

// The overlays the benchmarks lay over the photo: a text mixing Japanese and
// Latin letters, and a 240 x 180 stamp at (300, 200).
Overlay text_overlay(int x = 50, int y = 50);
Overlay stamp_overlay();

}  // namespace ostrelu::bench
