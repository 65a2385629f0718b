// Program start, the event pump, waits and the clock.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/appearance.h"
#include "platform/qt/command_line.h"
#include "platform/qt/desktop_session.h"
#include "platform/qt/session_end.h"
#include "platform/qt/startup_action.h"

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

}  // namespace forms
