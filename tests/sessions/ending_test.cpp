// The ways the Linux program ends, at the level of the Qt run time and the freedesktop shell, on a private X
// server with a tray host (run_on_desktop.sh), where a tray icon is a window of its own: whatever ends the
// process while a tray icon exists ends it in order, without touching a Qt object after Qt has begun to go.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "platform/forms.h"
#include "platform/freedesktop/trash_emptying.h"
#include "platform/shell.h"

// exit() without Qt's teardown leaves fontconfig's caches unreleased; they are not this program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace forms;

// A loaded window with a picture box whose window owns a tray icon, as the program's first window does.
std::uint32_t WindowWithTrayIcon(const char* name) {
    FormLayout f;
    f.name = name;
    f.caption = name;
    f.clientWidth = 1500;
    f.clientHeight = 1500;
    ControlLayout picture;
    picture.kind = ControlKind::PictureBox;
    picture.name = "Picture1";
    picture.width = 480;
    picture.height = 480;
    f.controls = {picture};
    FormId form = 0;
    Load(f, {}, form);
    const std::uint32_t owner = WindowHandle(Control(form, "Picture1"));
    shell::NotifyIconDataA record{};
    record.cbSize = sizeof record;
    record.hWnd = owner;
    record.uID = 1;
    record.uFlags = shell::NIF_MESSAGE | shell::NIF_TIP;
    record.uCallbackMessage = shell::WM_MOUSEMOVE;
    std::snprintf(record.szTip, sizeof record.szTip, "%s", "Purgo");
    EXPECT_EQ(shell::Shell_NotifyIconA(shell::NIM_ADD, &record), 1);
    DoEvents();
    return owner;
}

// Runs the program's run time with startup as the program's start-up; returns its exit status.
int RunProgram(void (*startup)()) {
    static char name[] = "ending_tests";
    static char* argv[] = {name, nullptr};
    return Run(1, argv, startup);
}

// Once exit() has begun, the destruction of any window Qt made (a tray icon's own window, a message box) ends
// the process with status 9: a static destructor has reached into Qt.
void FailIfAWindowIsDestroyedByExit() {
    static bool exiting = false;
    // Registered after every static made so far, so it runs before their destructors.
    std::atexit([] { exiting = true; });
    for (QWidget* window : QApplication::topLevelWidgets())
        QObject::connect(window, &QObject::destroyed, [] {
            if (exiting) ::_exit(9);
        });
}

// exit() from inside Qt (its X11 plugin calls it when the display goes) runs the static destructors while a
// tray icon and a message box of the program exist: nothing Qt made may be destroyed from there, as Qt's own
// statics may already be gone.
TEST(Ending, ExitFromInsideQtDestroysNoQtObjectFromAStatic) {
    EXPECT_EXIT(RunProgram([] {
                    WindowWithTrayIcon("ExitFromInsideQt");
                    static QMessageBox* box = nullptr;
                    box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Purgo"), QStringLiteral("failure"));
                    box->show();
                    DoEvents();
                    FailIfAWindowIsDestroyedByExit();
                    QTimer::singleShot(0, [] { std::exit(7); });
                }),
                ::testing::ExitedWithCode(7), "");
}

// A termination request (the session's end) while the emptying's failure box waits for a person closes the box,
// and the program ends with status 0. The failure comes from a stand-in for the Trash engine: no root needed.
TEST(Ending, ATerminationRequestClosesTheEmptyingsFailureBox) {
    EXPECT_EXIT(RunProgram([] {
                    WindowWithTrayIcon("FailureBox");
                    static QTimer terminateAtTheBox;  // once the box is up, the session ends
                    QObject::connect(&terminateAtTheBox, &QTimer::timeout, [] {
                        if (QApplication::activeModalWidget() == nullptr) return;
                        terminateAtTheBox.stop();
                        ::raise(SIGTERM);
                    });
                    terminateAtTheBox.start(10);
                    QTimer::singleShot(0, [] {
                        freedesktop::EmptyingHooks hooks;
                        hooks.engine = [](const trash::Environment&, const char*,
                                          const std::function<void(trash::Progress)>&) {
                            trash::Report report;
                            report.failedEntries = 1;
                            return report;
                        };
                        freedesktop::EmptyTrash(trash::Environment::FromProcess(), nullptr,
                                                shell::SHERB_NOCONFIRMATION | shell::SHERB_NOSOUND, hooks);
                    });
                }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace

int main(int argc, char** argv) {
    char scratch[] = "/tmp/purgo-ending-test.XXXXXX";
    if (::mkdtemp(scratch) == nullptr) return 1;
    ::setenv("XDG_CONFIG_HOME", scratch, 1);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // Qt may run threads of its own
    // Each test runs the run time in a process of its own, as the program does.
    const int result = RUN_ALL_TESTS();
    std::system((std::string("rm -rf '") + scratch + "'").c_str());
    return result;
}
