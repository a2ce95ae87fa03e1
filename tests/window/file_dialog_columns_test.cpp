// The file dialogs open, on a laptop screen, at a size where the name, size,
// type and date of every file listed show in full, side by side. (On Windows
// the program uses Windows' own dialog: it opens wholly on the screen and
// lists the folder.)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#endif

#include "document/editor_state.h"
#include "support/controls.h"
#include "support/file_dialog.h"
#include "support/fixtures.h"
#include "support/screen.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

// Qt's shared settings during this test: none, as for a first run.
testing::TempDir& config_folder() {
    static testing::TempDir dir;
    return dir;
}

struct Seen {
    bool dialog = false;
    int rows = 0;
    QString unreadable;  // what was cut off when the dialog was closed; empty if nothing
    QSize first_size;
    QSize last_size;
};

// Why the listing is not readable at once, or empty: a column narrower than a
// text it shows, hidden, or not wholly in view.
QString unreadable(const QFileDialog& dialog, const QTreeView& list) {
    if (!list.isVisible()) return QStringLiteral("the detail view is not shown");
    const QHeaderView& header = *list.header();
    const QAbstractItemView& view = list;
    for (int column = 0; column < 4; ++column) {
        if (header.isSectionHidden(column)) return QStringLiteral("column %1 hidden").arg(column);
        if (header.sectionSize(column) < view.sizeHintForColumn(column))
            return QStringLiteral("column %1 is %2 wide for texts of %3")
                .arg(column)
                .arg(header.sectionSize(column))
                .arg(view.sizeHintForColumn(column));
    }
    const int right = header.sectionPosition(3) + header.sectionSize(3);
    if (right > list.viewport()->width())
        return QStringLiteral("the columns end at %1 in a view %2 wide")
            .arg(right)
            .arg(list.viewport()->width());
    if (!dialog.screen()->availableGeometry().contains(dialog.frameGeometry()))
        return QStringLiteral("the dialog reaches beyond the screen");
    return {};
}

#ifdef _WIN32
// The list of Windows' own file dialog, which the program uses there. Its
// columns are the system's own; what the program answers for is where the
// dialog opens and what it lists.
HWND list_of(HWND dialog) {
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM into) {
            wchar_t kind[64] = {};
            GetClassNameW(child, kind, 64);
            if (std::wstring(kind) != L"SysListView32") return TRUE;
            *reinterpret_cast<HWND*>(into) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Why Windows' own dialog is not readable at once, as unreadable() says of Qt's.
QString unreadable_native(HWND dialog) {
    RECT box = {};
    GetWindowRect(dialog, &box);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& free = monitor.rcWork;
    if (box.left < free.left || box.top < free.top || box.right > free.right ||
        box.bottom > free.bottom)
        return QStringLiteral("the dialog reaches beyond the screen");
    return {};
}
#endif

// Presses the button and watches the file dialog that it opens until its
// folder is listed and readable (or five seconds passed), then cancels it.
Seen watch_dialog(QWidget& root, const QString& text, int rows) {
    Seen seen;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = testing::open_file_dialog();
        if (!dialog) return;
        if (!seen.dialog) {
            seen.dialog = true;
#ifndef _WIN32
            seen.first_size = dialog->size();
#endif
            clock.start();
        }
#ifdef _WIN32
        const HWND native = testing::native_file_dialog();
        const HWND list = native ? list_of(native) : nullptr;
        if (!list) return;
        RECT box = {};
        GetWindowRect(native, &box);
        const QSize size(box.right - box.left, box.bottom - box.top);
        if (seen.first_size.isEmpty()) seen.first_size = size;
        seen.rows = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        seen.unreadable = unreadable_native(native);
        seen.last_size = size;
#else
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        seen.rows = list->model()->rowCount(list->rootIndex());
        seen.unreadable = unreadable(*dialog, *list);
        seen.last_size = dialog->size();
#endif
        if ((seen.rows == rows && seen.unreadable.isEmpty()) || clock.elapsed() > 5000) {
            poll.stop();
            dialog->reject();
        }
    });
    poll.start();
    QTest::mouseClick(testing::button(root, text), Qt::LeftButton);
    poll.stop();
    return seen;
}

}  // namespace

class FileDialogColumnsTest : public QObject {
    Q_OBJECT

    testing::TempDir folder;
    EditorState state;
    std::unique_ptr<QWidget> root;

  private Q_SLOTS:
    void initTestCase() {
        // The names, sizes, types and dates of a photo folder; the dialogs
        // open in the working folder.
        const Picture small = solid_picture(40, 30, {255, 0, 0, 255});
        for (const char* name : {"a.png", "夏の海.png", "portrait-2023-08-14.png"})
            testing::picture_file(folder, name, small);
        testing::write_file(folder.file("big-photo.jpg"), std::vector<std::uint8_t>(2'140'022, 0));
        std::filesystem::create_directory(folder.path / "旅行");
        QVERIFY(QDir::setCurrent(QString::fromStdString(folder.path.string())));
        root = make_main_window(state);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTest::mouseClick(testing::button(*root, QStringLiteral("初期化")), Qt::LeftButton);
    }
    void cleanupTestCase() { root.reset(); }

    void columns_are_readable_at_the_first_size_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("rows");
        QTest::newRow("open") << QStringLiteral("開く") << 5;
        QTest::newRow("save: PNG files") << QStringLiteral("保存") << 4;
    }

    void columns_are_readable_at_the_first_size() {
        QFETCH(QString, button);
        QFETCH(int, rows);
        const Seen seen = watch_dialog(*root, button, rows);
        QVERIFY(seen.dialog);
        QCOMPARE(seen.rows, rows);
        QVERIFY2(seen.unreadable.isEmpty(), qPrintable(seen.unreadable));
        QCOMPARE(seen.last_size, seen.first_size);
    }
};

}  // namespace ostrelu

int main(int argc, char** argv) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(ostrelu::config_folder().path.string()));
    return ostrelu::testing::run_on_screen<ostrelu::FileDialogColumnsTest>(
        ostrelu::testing::LAPTOP_SCREEN, argc, argv);
}

#include "file_dialog_columns_test.moc"
