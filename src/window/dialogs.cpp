#include "window/dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTime>
#include <QTreeView>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "window/handler.h"

namespace ostrelu {

namespace {

QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}

// The columns of Qt's own file dialog, as its file model numbers them.
constexpr int NAME_COLUMN = 0;
constexpr int SIZE_COLUMN = 1;
constexpr int TYPE_COLUMN = 2;
constexpr int DATE_COLUMN = 3;

// The width of the widest cell showing one of `texts` in `view`, as its items
// are drawn.
int widest_cell(const QAbstractItemView& view, const QStringList& texts) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    int widest = 0;
    for (const QString& text : texts) {
        option.text = text;
        widest = std::max(widest,
                          view.style()
                              ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view)
                              .width());
    }
    return widest;
}

// The widest texts of the size, type and date columns, written as Qt's file
// model writes them: sizes just below each next unit, the types of a folder
// and of the pictures listed, and a late hour of the last days of every month.
QStringList longest_sizes() {
    const QLocale locale = QLocale::system();
    QStringList texts;
    for (qint64 unit : {qint64{1}, qint64{1} << 10, qint64{1} << 20, qint64{1} << 30})
        texts << locale.formattedDataSize(1024 * unit - 1);
    return texts;
}

QStringList longest_types() {
    const QMimeDatabase types;
    return {
        types.mimeTypeForName(QStringLiteral("image/png")).comment(),
        types.mimeTypeForName(QStringLiteral("image/jpeg")).comment(),
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QCoreApplication::translate("QAbstractFileIconProvider", "File Folder",
                                    "Match Windows Explorer")};
}

QStringList longest_dates() {
    const QLocale locale = QLocale::system();
    QStringList texts;
    for (int month = 1; month <= 12; ++month)
        texts << locale.toString(QDateTime(QDate(2000, month, 28), QTime(23, 58, 58)),
                                 QLocale::ShortFormat);
    return texts;
}

// Qt's own file dialog (where the system offers none) would open with its
// size, type and date columns narrower than what they show ("487...tes"): they
// are made wide enough for their longest texts, and each folder read widens a
// column further where its own texts need it. Nothing of this is stored: the
// next run starts the same.
void make_columns_readable(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model"));
    if (!list || !files) return;  // the system's own dialog
    QHeaderView* header = list->header();
    for (const auto& [column, texts] :
         {std::pair{SIZE_COLUMN, longest_sizes()}, std::pair{TYPE_COLUMN, longest_types()},
          std::pair{DATE_COLUMN, longest_dates()}})
        header->resizeSection(column,
                              std::max(header->sectionSizeHint(column), widest_cell(*list, texts)));
    // The names are known only once the folder is read; until then the name
    // column has room for a camera's file name beside its icon.
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    header->resizeSection(
        NAME_COLUMN,
        std::max(header->sectionSize(NAME_COLUMN),
                 widest_cell(*list, {QStringLiteral("IMG_20231104_123456.jpeg")}) + icon + 8));
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list, header] {
        const QAbstractItemView& view = *list;
        for (int column : {NAME_COLUMN, SIZE_COLUMN, TYPE_COLUMN, DATE_COLUMN})
            header->resizeSection(
                column, std::max(header->sectionSize(column), view.sizeHintForColumn(column)));
    });
}

// Widens Qt's own file dialog, as it is first shown, so far that the name
// column and the others show side by side without scrolling (as far as the
// screen allows), keeping it centred where it was placed.
void widen_for_columns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list || !dialog.layout()) return;
    // Lays the children out now: they had no places while the dialog was hidden.
    dialog.layout()->activate();
    const QHeaderView* header = list->header();
    const int columns = header->sectionPosition(DATE_COLUMN) + header->sectionSize(DATE_COLUMN);
    const int needed = columns + 2 * list->frameWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    int wider = std::max(0, needed - list->width());
    if (const QScreen* screen = dialog.screen())
        wider =
            std::min(wider, screen->availableGeometry().width() - dialog.frameGeometry().width());
    if (wider <= 0) return;
    dialog.setGeometry(dialog.geometry().adjusted(-wider / 2, 0, wider - wider / 2, 0));
}

// The first extension that a name filter lists: "jpg" of "JPEG (*.jpg *.jpeg)".
QString first_extension(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^ );]+))"));
    return pattern.match(filter).captured(1);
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

  protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (widened_) return;
        widened_ = true;
        widen_for_columns(*this);
    }

  private:
    bool widened_ = false;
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
        dialog->setNameFilters(
            {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)")});
        // A name typed without an extension takes that of the type chosen:
        // "foo" with JPEG chosen saves a JPEG "foo.jpg". (Windows' own dialog
        // does so itself once any extension is set.)
        const auto follow_type = [dialog](const QString& filter) {
            dialog->setDefaultSuffix(first_extension(filter));
        };
        follow_type(dialog->selectedNameFilter());
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog, follow_type);
    }
    make_columns_readable(*dialog);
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
    // Qt speaks of paths with "/"; the user is shown the system's own form,
    // C:\出力\結果.png on Windows.
    return QDir::toNativeSeparators(path).toStdString();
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
    ui.display = &canvas->display();
    return ui;
}

}  // namespace ostrelu
