// Using the file dialogs leaves no settings behind: Qt's shared settings file
// neither appears nor changes.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/editor_state.h"
#include "picture/vips_bridge.h"
#include "support/controls.h"
#include "support/fixtures.h"
#include "window/main_window.h"

namespace ostrelu {
namespace {

namespace fs = std::filesystem;

// The configuration folder Qt uses for its shared settings during this test.
testing::TempDir& config_folder() {
    static testing::TempDir dir;
    return dir;
}

struct FileState {
    std::string name;
    std::string content;
    fs::file_time_type modified;
    bool operator==(const FileState&) const = default;
};

// Every file under the folder, with its content and modification time.
std::vector<FileState> snapshot(const fs::path& folder) {
    std::vector<FileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().lexically_relative(folder).string(),
                         std::string(std::istreambuf_iterator<char>(in), {}),
                         fs::last_write_time(entry.path())});
    }
    std::sort(files.begin(), files.end(),
              [](const FileState& a, const FileState& b) { return a.name < b.name; });
    return files;
}

// Presses the button, and cancels the file dialog that it opens.
void press_and_cancel_dialog(QWidget& root, const QString& text) {
    bool seen = false;
    // Polled: the command may let the event loop run before its dialog opens.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            closer.stop();
            dialog->reject();
        }
    });
    closer.start();
    QTest::mouseClick(testing::button(root, text), Qt::LeftButton);
    closer.stop();
    QVERIFY2(seen, qPrintable("no dialog after " + text));
}

// Opens and closes the window, using both file dialogs twice.
void use_both_dialogs() {
    EditorState state;
    {
        const std::unique_ptr<QWidget> root = make_main_window(state);
        root->show();
        QTest::mouseClick(testing::button(*root, QStringLiteral("初期化")), Qt::LeftButton);
        for (int i = 0; i < 2; ++i) {
            press_and_cancel_dialog(*root, QStringLiteral("開く"));
            press_and_cancel_dialog(*root, QStringLiteral("保存"));
        }
    }
    QApplication::processEvents();
}

class DialogSettingsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void no_settings_file_appears() {
        const fs::path folder = config_folder().path;
        QVERIFY(snapshot(folder).empty());
        use_both_dialogs();
        QVERIFY(snapshot(folder).empty());
    }

    void another_programs_settings_stay_as_they_were() {
        const fs::path folder = config_folder().path;
        {
            std::ofstream out(folder / "QtProject.conf");
            out << "[FileDialog]\nlastVisited=file:///somewhere/else\nviewMode=Detail\n";
        }
        const std::vector<FileState> before = snapshot(folder);
        use_both_dialogs();
        QVERIFY(snapshot(folder) == before);
    }
};

}  // namespace
}  // namespace ostrelu

int main(int argc, char** argv) {
    // Qt finds its settings through the configuration folder; point it at an
    // empty one before Qt starts.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(ostrelu::config_folder().path.string()));
    ostrelu::start_vips();
    QApplication app(argc, argv);
    ostrelu::DialogSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dialog_settings_test.moc"
