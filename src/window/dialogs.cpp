#include "window/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace ostrelu {

namespace {

QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<std::string> choose_open_path(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent, QString(), QString(), QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)"));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> choose_save_path(QWidget* parent) {
    // A dialog object rather than the static call: only it adds the default
    // extension to a name typed without one.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                    const std::string& prompt, const std::string& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, qt_text(title), qt_text(prompt),
                                               QLineEdit::Normal, qt_text(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<int> ask_integer(QWidget* parent, const std::string& title, const std::string& prompt,
                               int initial, int lowest, int highest) {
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
        QMessageBox::information(parent, qt_text(title), qt_text(message));
    };
    ui.draw = [canvas](EditorState& s) { canvas->draw(s); };
    return ui;
}

}  // namespace ostrelu
