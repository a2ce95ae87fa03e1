#pragma once

// For the window tests only (Qt): the file dialog that the program has open,
// Qt's own (Linux) or Windows' own (the Windows build, under Wine).

#include <QApplication>
#include <QFileDialog>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace ostrelu::testing {

// The file dialog open now, or null. On Windows it stands for Windows' own
// dialog, which native_file_dialog finds.
inline QFileDialog* open_file_dialog() {
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

#ifdef _WIN32
// Windows' own file dialog: the visible dialog window of this thread, or null.
inline HWND native_file_dialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM into) {
            wchar_t kind[64] = {};
            GetClassNameW(window, kind, 64);
            if (!IsWindowVisible(window) || std::wstring(kind) != L"#32770") return TRUE;
            *reinterpret_cast<HWND*>(into) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
#endif

}  // namespace ostrelu::testing
