#include "window/handler.h"

#include <cstdio>

namespace ostrelu {

std::string one_line(std::string_view message) {
    std::string line;
    line.reserve(message.size());
    bool pending_space = false;
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            pending_space = !line.empty();
            continue;
        }
        if (pending_space && line.back() != ' ') line += ' ';
        pending_space = false;
        line += c;
    }
    return line;
}

void report_failure(const char* handler, std::string_view message) noexcept {
    try {
        const std::string line =
            "ostrelu: " + std::string(handler) + " failed: " + one_line(message) + "\n";
        // One write, so that the line is never interleaved with other output.
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        std::fputs("ostrelu: a handler failed\n", stderr);
    }
}

}  // namespace ostrelu
