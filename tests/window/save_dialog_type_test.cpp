// The save dialog saves the type the user chose: a name typed without an
// extension takes the chosen type's, and a name with a known extension keeps
// it. Driven as a user drives it: Qt's own dialog (Linux) by its type list and
// name field, Windows' own dialog (under Wine) by its controls.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "document/editor_state.h"
#include "picture/vips_bridge.h"
#include "support/controls.h"
#include "support/file_dialog.h"
#include "support/fixtures.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;
using testing::button;

// The file's type by its first bytes: "PNG", "JPEG" or "".
std::string type_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    if (head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') return "PNG";
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "JPEG";
    return "";
}

#ifdef _WIN32
// Windows' own dialog, a window of this thread: its type list (a drop-down
// list of two types) and its name field.
struct NativeDialog {
    HWND dialog = nullptr;
    HWND types = nullptr;
    HWND name = nullptr;
};

NativeDialog native_dialog() {
    NativeDialog found;
    found.dialog = testing::native_file_dialog();
    if (!found.dialog) return found;
    EnumChildWindows(
        found.dialog,
        [](HWND child, LPARAM into) {
            auto& dialog = *reinterpret_cast<NativeDialog*>(into);
            wchar_t kind[64] = {};
            GetClassNameW(child, kind, 64);
            const std::wstring name(kind);
            const LONG style = GetWindowLongW(child, GWL_STYLE);
            if (name == L"ComboBox" && (style & 3) == CBS_DROPDOWNLIST &&
                SendMessageW(child, CB_GETCOUNT, 0, 0) == 2)
                dialog.types = child;
            else if (name == L"Edit" && !dialog.name && IsWindowVisible(child) &&
                     !(style & ES_READONLY))
                dialog.name = child;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
#endif

// Chooses the type `type` (0 PNG, 1 JPEG) in the open save dialog, types
// `name` and presses Return or OK. False while the dialog is not yet there.
bool choose_and_type(int type, const QString& name) {
    QFileDialog* dialog = testing::open_file_dialog();
    if (!dialog) return false;
#ifdef _WIN32
    const NativeDialog native = native_dialog();
    if (!native.dialog || !native.types || !native.name) return false;
    SendMessageW(native.types, CB_SETCURSEL, type, 0);
    SendMessageW(native.dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(native.types), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(native.types));
    SetWindowTextW(native.name, reinterpret_cast<const wchar_t*>(name.utf16()));
    PostMessageW(native.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(native.dialog, IDOK)));
#else
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!types || !field) return false;
    // By the keyboard, as a user picks from the list.
    while (types->currentIndex() != type)
        QTest::keyClick(types, types->currentIndex() < type ? Qt::Key_Down : Qt::Key_Up);
    field->clear();
    field->insert(name);  // as an input method hands over Japanese
    QTest::keyClick(field, Qt::Key_Return);
#endif
    return true;
}

}  // namespace

class SaveDialogTypeTest : public QObject {
    Q_OBJECT

    testing::TempDir folder;
    EditorState state;
    std::unique_ptr<QWidget> root;

  private Q_SLOTS:
    void initTestCase() {
        // The save dialog opens in the working folder.
        QVERIFY(QDir::setCurrent(QString::fromStdString(folder.path.string())));
        root = make_main_window(state);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        QTest::mouseClick(button(*root, QStringLiteral("初期化")), Qt::LeftButton);
    }
    void cleanupTestCase() { root.reset(); }
    void cleanup() {
        for (const auto& entry : fs::directory_iterator(folder.path)) fs::remove(entry.path());
    }

    void the_chosen_type_is_saved_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("format");
        QTest::newRow("JPEG chosen, no extension") << 1 << "foo" << "foo.jpg" << "JPEG";
        QTest::newRow("PNG chosen, no extension") << 0 << "foo" << "foo.png" << "PNG";
        QTest::newRow("JPEG chosen, .jpg typed") << 1 << "foo.jpg" << "foo.jpg" << "JPEG";
        QTest::newRow("Japanese name, JPEG") << 1 << "夕焼け" << "夕焼け.jpg" << "JPEG";
#ifndef _WIN32
        // Windows' own dialog keeps such a name too; Wine's adds the chosen
        // type's first extension to it ("foo.png.jpg", "foo.jpeg.jpg").
        QTest::newRow("JPEG chosen, .jpeg typed") << 1 << "foo.jpeg" << "foo.jpeg" << "JPEG";
        QTest::newRow("JPEG chosen, .png typed") << 1 << "foo.png" << "foo.png" << "PNG";
        QTest::newRow("PNG chosen, .jpg typed") << 0 << "foo.jpg" << "foo.jpg" << "JPEG";
#endif
    }

    void the_chosen_type_is_saved() {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QString, format);
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!answered) {
                answered = choose_and_type(type, typed);
            } else if (auto* told = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told->accept();  // "画像を保存しました"
            }
        });
        poll.start();
        QTest::mouseClick(button(*root, QStringLiteral("保存")), Qt::LeftButton);
        poll.stop();
        QVERIFY(answered);

        QStringList files;
        for (const auto& entry : fs::directory_iterator(folder.path))
            files << QString::fromStdU16String(entry.path().filename().u16string());
        QCOMPARE(files, QStringList{saved});
        QCOMPARE(QString::fromStdString(type_of(folder.path / saved.toStdU16String())), format);
    }
};

}  // namespace ostrelu

int main(int argc, char** argv) {
    ostrelu::start_vips();
    QApplication app(argc, argv);
    ostrelu::SaveDialogTypeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "save_dialog_type_test.moc"
