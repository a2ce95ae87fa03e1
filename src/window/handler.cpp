#include "window/handler.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <cstdio>

#include "picture/one_line.h"

namespace ostrelu {

namespace {

// How many busy cursors are on Qt's stack of override cursors now.
int busy_cursors = 0;

// Handlers all run on the GUI thread.
bool running_command = false;

bool has_gui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Paints what is waiting to be painted and sends the cursor to the screen:
// the work that follows holds the event loop. Input waits for the loop.
void show_now() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

bool command_running() noexcept {
    return running_command;
}

RunningCommand::RunningCommand() noexcept {
    running_command = true;
}

RunningCommand::~RunningCommand() {
    running_command = false;
}

BusyCursor::BusyCursor() noexcept {
    if (!has_gui()) return;
    try {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++busy_cursors;
        shown_ = true;
        show_now();
    } catch (...) {
    }
}

BusyCursor::~BusyCursor() {
    if (!shown_) return;
    --busy_cursors;
    QGuiApplication::restoreOverrideCursor();
}

NormalCursor::NormalCursor() noexcept {
    if (!has_gui()) return;
    for (; busy_cursors > 0; --busy_cursors, ++suspended_) QGuiApplication::restoreOverrideCursor();
}

NormalCursor::~NormalCursor() {
    if (suspended_ == 0) return;
    for (; suspended_ > 0; --suspended_, ++busy_cursors)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    try {
        show_now();
    } catch (...) {
    }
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
