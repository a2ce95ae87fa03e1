/*
 * Cuts the text at each CR or LF in a single pass and checks each part against the line built so
 * far.
 */
#include "picture/one_line.h"

namespace ostrelu {

std::string one_line(std::string_view text) {
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        // The search matches anywhere in the line, so "bad" coming after "bad header" is dropped
        // too.
        if (!part.empty() && line.find(part) == std::string::npos) {
            if (!line.empty()) line += "; ";
            line += part;
        }
        // After the last part this is size + 1, which ends the loop.
        start = end + 1;
    }
    return line;
}

}  // namespace ostrelu
