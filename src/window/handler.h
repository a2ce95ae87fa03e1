#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace ostrelu {

// The message folded onto one line, so that one failure is one line of the log.
std::string one_line(std::string_view message);

// Writes "ostrelu: <handler> failed: <message>" as a single line to standard error.
void report_failure(const char* handler, std::string_view message) noexcept;

// Every handler the event loop calls runs through here: a failure ends the
// handler where it happened, leaves one line on standard error, and the editor
// goes on. Nothing may unwind into Qt's event loop.
template <typename Body>
void run_handler(const char* name, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        report_failure(name, e.what());
    } catch (...) {
        report_failure(name, "unknown failure");
    }
}

}  // namespace ostrelu
