#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace ostrelu {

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

// The busy cursor over every window of the program while a command runs. The
// window is painted up to date first (a dialog that just closed leaves no
// hole) and the cursor reaches the screen before the work starts. Does nothing
// without a GUI application.
class BusyCursor {
  public:
    BusyCursor() noexcept;
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    bool shown_ = false;
};

// The ordinary cursors, for as long as a dialog asks the user something in the
// middle of a command; the busy cursor comes back afterwards.
class NormalCursor {
  public:
    NormalCursor() noexcept;
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

  private:
    int suspended_ = 0;
};

// Whether a command is running now. A command's busy cursor and its dialogs
// let the event loop run, so a click can arrive in the middle of one.
bool command_running() noexcept;

// Marks a command as running for as long as it exists.
class RunningCommand {
  public:
    RunningCommand() noexcept;
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;
};

// A command called by a button or a slider: run_handler under the busy cursor.
// One runs at a time: a command started while another runs does nothing, as
// a command with nothing to act on does.
template <typename Body>
void run_command(const char* name, Body&& body) noexcept {
    if (command_running()) return;
    const RunningCommand running;
    const BusyCursor busy;
    run_handler(name, std::forward<Body>(body));
}

// A pointer gesture: run_handler alone, quick, so that the cursor does not
// flicker during a drag. Nothing while a command runs, whose state it would
// change under it.
template <typename Body>
void run_gesture(const char* name, Body&& body) noexcept {
    if (command_running()) return;
    run_handler(name, std::forward<Body>(body));
}

}  // namespace ostrelu
