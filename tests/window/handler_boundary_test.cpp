#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "window/handler.h"

namespace ostrelu {
namespace {

// Runs `body` with standard error going to a file and returns what was written.
template <typename Body>
std::string stderr_of(Body&& body) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture))
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

struct NotAnException {};

// The override cursor's shape, or nothing when there is none.
std::optional<Qt::CursorShape> cursor_now() {
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) return cursor->shape();
    return std::nullopt;
}

// A window that counts how often it was painted.
struct PaintCounter : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class HandlerBoundaryTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void failure_ends_the_handler_with_one_line_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runtime error") << 0 << "ostrelu: open_image failed: cannot decode\n";
        QTest::newRow("message over lines")
            << 1
            << "ostrelu: open_image failed: VipsForeignLoad: not a known format; png2vips: "
               "truncated\n";
        QTest::newRow("not a std::exception")
            << 2 << "ostrelu: open_image failed: unknown failure\n";
    }

    void failure_ends_the_handler_with_one_line() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        bool reached_end = false;
        bool after = false;
        const std::string written = stderr_of([&] {
            run_handler("open_image", [&] {
                if (kind == 0) throw std::runtime_error("cannot decode");
                if (kind == 1)
                    throw std::runtime_error(
                        "VipsForeignLoad: not a known format\npng2vips: truncated\n");
                throw NotAnException{};
                reached_end = true;
            });
            after = true;
        });
        QVERIFY(!reached_end);
        QVERIFY(after);
        QCOMPARE(QString::fromStdString(written), expected);
    }

    void success_writes_nothing() {
        int runs = 0;
        QCOMPARE(stderr_of([&] { run_handler("undo", [&] { ++runs; }); }), std::string());
        QCOMPARE(runs, 1);
    }

    // A failing handler called by a real signal: the event loop goes on.
    void event_loop_survives_a_failing_handler() {
        QTimer failing;
        failing.setSingleShot(true);
        connect(&failing, &QTimer::timeout, this, [] {
            run_handler("apply_blur", [] { throw std::runtime_error("out of memory"); });
        });
        bool later_ran = false;
        const std::string written = stderr_of([&] {
            failing.start(0);
            QTimer::singleShot(10, this, [&] { later_ran = true; });
            QVERIFY(QTest::qWaitFor([&] { return later_ran; }));
        });
        QCOMPARE(written, std::string("ostrelu: apply_blur failed: out of memory\n"));
    }

    // A command runs under the busy cursor, which gives way to the ordinary
    // cursors while a dialog asks something, and is gone when the command
    // ends, failed or not.
    void commands_run_under_the_busy_cursor_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void commands_run_under_the_busy_cursor() {
        QFETCH(bool, fails);
        QVERIFY(!cursor_now());
        std::optional<Qt::CursorShape> working, asking, after_asking;
        stderr_of([&] {
            run_command("open_image", [&] {
                working = cursor_now();
                {
                    const NormalCursor dialog;
                    asking = cursor_now();
                }
                after_asking = cursor_now();
                if (fails) throw std::runtime_error("cannot decode");
            });
        });
        QCOMPARE(working, std::optional(Qt::WaitCursor));
        QCOMPARE(asking, std::nullopt);
        QCOMPARE(after_asking, std::optional(Qt::WaitCursor));
        QCOMPARE(cursor_now(), std::nullopt);
    }

    // What waits to be painted is painted before the command's work holds the
    // event loop.
    void window_is_painted_before_the_work() {
        PaintCounter window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        const int before = window.paints;
        window.update();
        int when_working = -1;
        run_command("apply_blur", [&] { when_working = window.paints; });
        QVERIFY(when_working > before);
    }

    // A dialog runs the event loop in the middle of a command; a click that
    // arrives then on another button, or on the canvas, does nothing. Once
    // the command has ended, failed or not, the next one runs.
    void one_command_at_a_time_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void one_command_at_a_time() {
        QFETCH(bool, fails);
        int blurs = 0, gestures = 0;
        bool asked = false;
        QPushButton blur(QStringLiteral("ぼかし"));
        QObject::connect(&blur, &QPushButton::clicked,
                         [&] { run_command("apply_blur", [&] { ++blurs; }); });
        QPushButton open(QStringLiteral("開く"));
        QObject::connect(&open, &QPushButton::clicked, [&] {
            run_command("open_image", [&] {
                QDialog dialog;
                QTimer::singleShot(0, &dialog, [&] {
                    blur.click();
                    run_gesture("on_drag", [&] { ++gestures; });
                    asked = true;
                    dialog.reject();
                });
                const NormalCursor asking;
                dialog.exec();
                if (fails) throw std::runtime_error("cannot decode");
            });
        });

        stderr_of([&] { open.click(); });
        QVERIFY(asked);
        QCOMPARE(blurs, 0);
        QCOMPARE(gestures, 0);

        blur.click();
        run_gesture("on_drag", [&] { ++gestures; });
        QCOMPARE(blurs, 1);
        QCOMPARE(gestures, 1);
    }

    void pointer_gestures_leave_the_cursor_alone() {
        std::optional<Qt::CursorShape> dragging = Qt::WaitCursor;
        run_gesture("on_drag", [&] { dragging = cursor_now(); });
        QCOMPARE(dragging, std::nullopt);
    }
};

}  // namespace ostrelu

QTEST_MAIN(ostrelu::HandlerBoundaryTest)

#include "handler_boundary_test.moc"
