#pragma once

#include <string>
#include <string_view>

namespace ostrelu {

// A diagnostic folded onto one line, so that one failure is one line of the
// log: its lines joined by "; ", trailing spaces trimmed, blank lines and
// repeated messages dropped. libvips' messages span lines, end with a newline
// and repeat (a loader may report one fault twice).
std::string one_line(std::string_view text);

}  // namespace ostrelu
