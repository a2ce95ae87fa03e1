#pragma once

#include <optional>
#include <string_view>

#include "picture/picture.h"

namespace ostrelu {

// The colour that a colour text names, opaque, or nothing when it names none.
// The one table used both by the canvas and by flattening.
std::optional<Rgba> parse_colour(std::string_view text);

}  // namespace ostrelu
