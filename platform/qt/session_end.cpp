#include "platform/qt/session_end.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

#include "platform/forms.h"
#include "platform/qt/form_window.h"
#include "platform/qt/forms_api.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/session_log.h"

namespace qtforms {
namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_endRequested = 0;
bool g_displayLost = false;
bool g_unloading = false;
QtMessageHandler g_previousMessageHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousCategoryFilter = nullptr;
bool g_defaultWarningsShown = true;  // what the logging rules (QT_LOGGING_RULES, qtlogging.ini) say of qWarning()

std::function<void()>& ShellWorkWait() {
    static std::function<void()> wait;
    return wait;
}

// Only async-signal-safe work here: the event loop does the rest when the pipe becomes readable.
void OnSignal(int signalNumber) {
    const int savedErrno = errno;
    g_endRequested = 1;  // before the pipe wakes anyone up, so whoever wakes sees it
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool EndRequested() { return g_endRequested != 0; }

bool DisplayLost() { return g_displayLost; }

void SetShellWorkWait(std::function<void()> wait) { ShellWorkWait() = std::move(wait); }

void UnloadAllAndEnd() {
    if (g_unloading) return;  // a second request while the first is being handled changes nothing
    g_unloading = true;
    const std::vector<FormWindow*> forms = LoadedForms();
    for (FormWindow* form : forms) {
        if (form->RunUnload() && !g_displayLost) {
            g_unloading = false;
            g_endRequested = 0;  // the program goes on: its boxes wait for a person again
            return;
        }
        if (!g_displayLost) form->HideWindow();
    }
    forms::End();
}

namespace {

// Qt's X11 back end reports a broken connection with this warning and then calls exit(1) from inside its event
// processing; a session that ends by taking the display away (no session manager, LXQt, a killed X server) says
// nothing else. The warning is the last moment the program can still act.
bool IsDisplayLoss(QtMsgType type, const QString& text) {
    return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) &&
           QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool IsDefaultCategory(const char* category) { return category == nullptr || std::strcmp(category, "default") == 0; }

// The rules may silence qWarning() ("*.warning=false", "default.warning=false"), and Qt would then drop the warning
// that announces the display's loss before any handler sees it: the program's own ending must not depend on what
// may be printed. The default category's warnings stay on for the handler, which prints them only where the rules
// allow it.
void KeepDefaultWarnings(QLoggingCategory* category) {
    // Called for every category already within installFilter, before the previous filter is known: the categories
    // then still hold what that filter gave them.
    if (g_previousCategoryFilter != nullptr) g_previousCategoryFilter(category);
    if (!IsDefaultCategory(category->categoryName())) return;
    g_defaultWarningsShown = category->isWarningEnabled();
    category->setEnabled(QtWarningMsg, true);
}

// A message of purgo.session from inside the message handler, where Qt would print one logged as usual bare,
// without its category: handed to the handler before this one as Qt hands it others.
void LogFromHandler(const char* text) {
    if (!SessionLog().isDebugEnabled()) return;
    const QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, SessionLog().categoryName());
    g_previousMessageHandler(QtDebugMsg, context, QString::fromUtf8(text));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtWarningMsg || !IsDefaultCategory(context.category) || g_defaultWarningsShown)
        g_previousMessageHandler(type, context, text);
    if (!IsDisplayLoss(type, text) || g_displayLost) return;
    LogFromHandler("the display went (Qt's X11 connection broke): ending without a window");
    g_displayLost = true;
    g_endRequested = 1;
    // The end of the session: the program's unload (Goodbye) runs without a window or an event, then it ends with
    // status 0. Never back into Qt, which would exit(1). An emptying under way (this may be its event processing)
    // needs no display: it is let finish first, and the shell, still inside that call, starts no other. Already
    // ending (inside a handler that pumps events): the rest of that ending cannot run from here, so the process
    // ends once the emptying is over.
    if (ShellWorkWait()) ShellWorkWait()();
    UnloadAllAndEnd();
    forms::End();
}

}  // namespace

void InstallSessionEndHandlers() {
    g_previousMessageHandler = qInstallMessageHandler(OnQtMessage);
    g_previousCategoryFilter = QLoggingCategory::installFilter(KeepDefaultWarnings);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char buffer[16];
            ssize_t n = 0;
            while ((n = ::read(g_signalPipe[0], buffer, sizeof buffer)) > 0)
                for (ssize_t i = 0; i < n; ++i)
                    qCDebug(SessionLog).nospace() << "heard SIG" << ::sigabbrev_np(buffer[i]);
            UnloadAllAndEnd();
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        qCDebug(SessionLog) << "SIGTERM and SIGHUP end the program";
    }
    // The session manager's question (commitDataRequest) is left alone: the logout can still be cancelled there.
    // Its Die quits the event loop, and only then does the program end.
    // The question is heard only for the diagnostics: with the category off nothing listens to it, as before.
    if (SessionLog().isDebugEnabled()) {
        if (qEnvironmentVariableIsEmpty("SESSION_MANAGER"))
            qCDebug(SessionLog) << "no X session manager (SESSION_MANAGER is not set)";
        else
            qCDebug(SessionLog) << "an X session manager at" << qEnvironmentVariable("SESSION_MANAGER")
                                << "with the client id" << qApp->sessionId();
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) {
            qCDebug(SessionLog) << "heard the X session manager's question (commitDataRequest): nothing changes";
        });
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        qCDebug(SessionLog) << "the event loop quit (the X session manager's Die): ending";
        g_endRequested = 1;
        UnloadAllAndEnd();
    });
}

}  // namespace qtforms
