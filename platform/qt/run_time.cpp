// Program start, the event pump, the clock and the process services of the forms run time.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/appearance.h"
#include "platform/qt/command_line.h"
#include "platform/qt/desktop_session.h"
#include "platform/qt/end_actions.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/instance_lock.h"
#include "platform/qt/session_end.h"
#include "platform/qt/startup_action.h"
#include "purgo/build_config.h"

namespace forms {

int Run(int argc, char** argv, void (*startup)()) {
    if (const auto status = qtforms::BeforeToolkit(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the program lives on with every window hidden
    QApplication::setApplicationName(QStringLiteral("Purgo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("purgo"));
    qtforms::InstallFontSubstitutes();
    qtforms::InstallAccessibility();
    qtforms::InstallSessionEndHandlers();
    // Asked for the desktop entry's action while the program runs: the running copy does it, and nothing else happens.
    if (qtforms::TakeStartupAction(QCoreApplication::arguments()) && forms::PrevInstance())
        return qtforms::HandStartupActionToRunningCopy() ? 0 : 1;
    qtforms::JoinDesktopSession();
    startup();
    return QApplication::exec();
}

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WaitForEvents(double maxSeconds) {
    // The timer is the wake-up for the limit; the wait itself blocks in the event dispatcher.
    QTimer limit;
    if (maxSeconds >= 0) {
        const double ms = std::ceil(maxSeconds * 1000.0);
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        limit.start(static_cast<int>(std::min(ms, static_cast<double>(INT_MAX))));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

double Clock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int MsgBox(std::string_view text, int style, std::string_view title) {
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // Buttons by the low four bits of the style, in their order on the box.
    static const std::vector<Choice> kButtonSets[] = {
        {{QMessageBox::Ok, 1}},
        {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, 2}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
        {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}},
    };
    const int set = style & 0xF;
    const auto& choices = kButtonSets[set < 6 ? set : 0];
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0xF0) {
        case 16:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONQUESTION:
            icon = QMessageBox::Question;
            break;
        case 48:
            icon = QMessageBox::Warning;
            break;
        case 64:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    // No display to ask on: the box counts as closed without a button.
    if (qtforms::DisplayLost()) return choices.back().answer;
    QMessageBox box(icon, QString::fromUtf8(title.data(), static_cast<int>(title.size())),
                    QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    for (const auto& choice : choices) box.addButton(choice.button);
    box.setDefaultButton(choices.front().button);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto& choice : choices)
        if (choice.button == pressed) return choice.answer;
    return choices.back().answer;  // closed without a button: the box's last choice
}

void Beep() { QApplication::beep(); }

void End() {
    qtforms::RunEndActions();
    std::fflush(nullptr);
    // At once: no destructor, handler or event of the program may run after this.
    ::_exit(0);
}

bool PrevInstance() {
    static const bool another = [] {
        // One instance per session, and the session is the display the program runs on.
        const QString platform = QGuiApplication::platformName();
        const char* variable = platform.startsWith(QLatin1String("wayland")) ? "WAYLAND_DISPLAY" : "DISPLAY";
        const char* display = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))
                                  ? std::getenv(variable)
                                  : nullptr;
        const std::string name = qtforms::InstanceLockName(
            platform.startsWith(QLatin1String("wayland")) ? "wayland" : platform.toStdString(),
            display != nullptr ? display : (platform.startsWith(QLatin1String("wayland")) ? "wayland-0" : ""));
        return qtforms::AcquireInstanceLock(name) == qtforms::LockResult::HeldByAnother;
    }();
    return another;
}

int Revision() { return PURGO_VERSION_REVISION; }

}  // namespace forms
