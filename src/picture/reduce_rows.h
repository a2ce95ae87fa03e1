#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

// Reduction of an RGBA8 picture to a smaller size by area averages, a band of
// output rows at a time: a maker of a large picture can reduce the rows it has
// just written while they are still in its cache, instead of reading the whole
// picture again afterwards.
//
// Each output pixel is the average of the source pixels it covers. Where some
// of them are not opaque, the average is weighted by alpha, so that the colour
// under transparent pixels does not bleed in.
namespace ostrelu {

// The size of a picture reduced to fit `box` with its aspect ratio kept,
// never enlarged.
Size fit_size(Size picture, Size box);

struct AreaReduction {
    int source_width = 0;
    int source_height = 0;
    int width = 0;
    int height = 0;
    std::vector<int>
        xs;  // where each output column's span of source columns starts; then source_width
    std::vector<int> ys;  // the same for rows
    // For each output column's four channels: the width of its span, and 1 / that.
    std::vector<std::int32_t> lane_widths;
    std::vector<float> lane_inverse_widths;
};

// The plan for reducing a source_width x source_height picture to width x height
// (each no larger than the source's).
AreaReduction plan_area_reduction(int source_width, int source_height, int width, int height);

// Whether the plan's column spans mirror each other, so that the reduction of
// a picture mirrored left to right is its reduction mirrored.
bool mirrors_onto_itself(const AreaReduction& plan);

// Output rows [first, end) into `out` (rows of 4 x width bytes), from source
// rows ys[first] .. ys[end] - 1 of `source` (rows of 4 x source_width bytes).
void reduce_area_rows(const AreaReduction& plan, const std::uint8_t* source, int first, int end,
                      std::uint8_t* out);

// The whole picture reduced, on every core.
Picture reduce_area(const Picture& picture, const AreaReduction& plan);

}  // namespace ostrelu
