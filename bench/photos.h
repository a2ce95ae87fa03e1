#pragma once

#include <cstddef>
#include <string>

#include "document/editor_state.h"
#include "picture/picture.h"

namespace ostrelu::bench {

inline constexpr int PHOTO_WIDTH = 6000;
inline constexpr int PHOTO_HEIGHT = 4000;

// The sizes the commands are measured at: a 24 MP photo, a 108 MP one and the
// decoder's cap of 268,435,456 pixels, 1 GiB a picture.
struct PhotoSize {
    // How the benchmarks' names end.
    const char* label;
    int width;
    int height;
    // How a benchmark measures at this size (measure.h): 0 for Google
    // Benchmark's own runs, else the count of steps of one session whose
    // median is the figure.
    int steps;

    std::size_t byte_size() const { return std::size_t{4} * width * height; }
};

inline constexpr PhotoSize PHOTO_SIZES[] = {
    {"24mp", PHOTO_WIDTH, PHOTO_HEIGHT, 0},
    {"108mp", 12000, 9000, 11},
    {"268mp", 16384, 16384, 9},
};
inline constexpr const PhotoSize& PHOTO_24MP = PHOTO_SIZES[0];

// A photo-like picture: smooth gradients with grain, opaque. Made once per
// (width, height, seed) and kept for the whole run.
const Picture& photo(int width = PHOTO_WIDTH, int height = PHOTO_HEIGHT, unsigned seed = 1);
const Picture& photo(const PhotoSize& size);

// The photo of that size written as a JPEG at quality 75 to a temporary file,
// made on first use and removed at exit.
const std::string& jpeg_path(const PhotoSize& size = PHOTO_24MP);

// A temporary file name with the given extension, removed at exit.
std::string temporary_path(const std::string& extension);

// The overlays the benchmarks lay over the photo: a text mixing Japanese and
// Latin letters, and a 240 x 180 stamp at (300, 200).
Overlay text_overlay(int x = 50, int y = 50);
Overlay stamp_overlay();

}  // namespace ostrelu::bench
