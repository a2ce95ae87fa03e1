#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "window/handler.h"

namespace ostrelu {

namespace {

QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}

// Qt's file dialog writes its state (folder, history, view) into Qt's shared
// settings when it is destroyed: QtProject.conf in the user's configuration
// folder, or the registry on Windows. The program keeps no settings, so each
// of its two file dialogs is made once and never destroyed; it is lent to the
// window only while it is shown, so that closing the window does not destroy
// it either. (No Q_OBJECT here: Qt would then no longer offer the system's own
// dialog.)
struct LastingFileDialog : QFileDialog {
    // Between uses the dialog keeps no window of its own: a hidden window would
    // still be listed to screen readers among the program's windows.
    void release_window() { destroy(); }
};

LastingFileDialog& lasting_dialog(QFileDialog::AcceptMode mode) {
    static LastingFileDialog* open_dialog = nullptr;
    static LastingFileDialog* save_dialog = nullptr;
    LastingFileDialog*& dialog = mode == QFileDialog::AcceptOpen ? open_dialog : save_dialog;
    if (dialog) return *dialog;
    dialog = new LastingFileDialog;
    dialog->setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)"));
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)")});
        // Added to a name typed without an extension.
        dialog->setDefaultSuffix(QStringLiteral("png"));
    }
    return *dialog;
}

std::optional<std::string> run_file_dialog(QFileDialog::AcceptMode mode, QWidget* parent) {
    const NormalCursor asking;
    LastingFileDialog& dialog = lasting_dialog(mode);
    dialog.setParent(parent, dialog.windowFlags());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.setParent(nullptr, dialog.windowFlags());
    // A completion list still open as the dialog closed would stay on the
    // screen: only destroying the dialog used to take it away.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    dialog.release_window();
    if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> choose_open_path(QWidget* parent) {
    return run_file_dialog(QFileDialog::AcceptOpen, parent);
}

std::optional<std::string> choose_save_path(QWidget* parent) {
    return run_file_dialog(QFileDialog::AcceptSave, parent);
}

std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                    const std::string& prompt, const std::string& initial) {
    const NormalCursor asking;
    bool ok = false;
    const QString text = QInputDialog::getText(parent, qt_text(title), qt_text(prompt),
                                               QLineEdit::Normal, qt_text(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<int> ask_integer(QWidget* parent, const std::string& title, const std::string& prompt,
                               int initial, int lowest, int highest) {
    const NormalCursor asking;
    bool ok = false;
    const int value = QInputDialog::getInt(parent, qt_text(title), qt_text(prompt), initial, lowest,
                                           highest, 1, &ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

Callbacks make_callbacks(QWidget* parent, CanvasView* canvas) {
    Callbacks ui;
    ui.choose_open_path = [parent] { return choose_open_path(parent); };
    ui.choose_save_path = [parent] { return choose_save_path(parent); };
    ui.ask_text = [parent](const std::string& title, const std::string& prompt,
                           const std::string& initial) {
        return ask_text(parent, title, prompt, initial);
    };
    ui.ask_integer = [parent](const std::string& title, const std::string& prompt, int initial,
                              int lowest, int highest) {
        return ask_integer(parent, title, prompt, initial, lowest, highest);
    };
    ui.show_info = [parent](const std::string& title, const std::string& message) {
        const NormalCursor asking;
        QMessageBox::information(parent, qt_text(title), qt_text(message));
    };
    ui.draw = [canvas](const EditorState& s) { canvas->draw(s); };
    return ui;
}

}  // namespace ostrelu
