#include "platform/freedesktop/trash_emptying.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/freedesktop/emptying_dialogs.h"
#include "platform/freedesktop/emptying_texts.h"
#include "platform/freedesktop/shell_busy.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash_sound.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"

// The Trash engine is free of Qt: what it tells for a bug report (trash::Environment::note) is logged here, under
// purgo.trash, silent unless QT_LOGGING_RULES="purgo.trash.debug=true" turns it on.
Q_LOGGING_CATEGORY(lcTrash, "purgo.trash", QtWarningMsg)

namespace freedesktop {
namespace {

void NoteTrash(const std::string& line) { qCDebug(lcTrash, "%s", line.c_str()); }

// What the engine's thread hands to the user-interface thread.
struct Shared {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::optional<trash::Progress> progress;
    bool progressChanged = false;
    bool finished = false;
    bool crashed = false;  // the engine threw (out of memory): nothing to report but the failure
    trash::Report report;
};

void RunEngine(const trash::Environment& env, const char* rootPath, const EngineFunction& engine, Shared& shared,
               QAbstractEventDispatcher* wake) {
    auto report = [&](trash::Progress progress) {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.progress = progress;
            shared.progressChanged = true;
        }
        if (wake != nullptr) wake->wakeUp();
    };
    trash::Report result;
    bool crashed = false;
    try {
        result = engine(env, rootPath, report);
    } catch (...) {
        crashed = true;
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.report = std::move(result);
        shared.crashed = crashed;
        shared.finished = true;
        // Under the lock: a waiter may end the process, never free shared, once it sees finished.
        shared.finishedChanged.notify_all();
    }
    if (wake != nullptr) wake->wakeUp();
}

// Keeps the user-interface thread drawing (and nothing of the program running) until the engine is done;
// the progress window comes up once the emptying has taken delaySeconds, and it alone of the windows takes input.
void WaitPainting(Shared& shared, bool showProgress, double delaySeconds, trash::Cancellation& cancellation,
                  ShellBusyScope& busy) {
    QElapsedTimer clock;
    clock.start();
    const qint64 delayMs = static_cast<qint64>(delaySeconds * 1000.0);
    QTimer delayOver;  // wakes the loop when the window is due, even if the engine says nothing until then
    delayOver.setSingleShot(true);
    // A coarse timer may fire up to 5% early, and an engine that then says nothing (a worker held on a hung
    // volume) would leave the window, and its Cancel, away for good.
    delayOver.setTimerType(Qt::PreciseTimer);
    auto armDelay = [&] {
        delayOver.start(static_cast<int>(std::clamp<qint64>(delayMs - clock.elapsed(), 0, INT_MAX)));
    };
    if (showProgress) armDelay();
    std::unique_ptr<EmptyingProgressWindow> window;
    for (;;) {
        std::optional<trash::Progress> progress;
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (shared.finished) break;
            progress = shared.progress;
            changed = std::exchange(shared.progressChanged, false);
        }
        if (showProgress && !window && clock.elapsed() >= delayMs) {
            window = std::make_unique<EmptyingProgressWindow>();
            // The busy scope drops input to every window it has not admitted: without this, Cancel, Space and Esc
            // never reached the window, and only the engine giving a silent worker up ended the emptying.
            busy.Admit(window.get());
            window->OnCancel([&cancellation] { cancellation.Cancel(); });
            window->ShowProgress(progress);
            window->ShowCentred();
            changed = true;
        }
        if (window && changed) {
            window->ShowProgress(progress);
            window->PaintNow();
        }
        if (showProgress && !window && !delayOver.isActive()) armDelay();  // woken before the window was due
        // Blocks until an event comes: the engine's wake-up, the display (expose, paint), a timer.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The emptying whose engine runs on its own thread now; user-interface thread only.
Shared* g_underWay = nullptr;

class UnderWay {
public:
    explicit UnderWay(Shared& shared) { g_underWay = &shared; }
    ~UnderWay() { g_underWay = nullptr; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

}  // namespace

void WaitForEmptyingUnderWay() {
    if (g_underWay == nullptr) return;
    std::unique_lock<std::mutex> lock(g_underWay->mutex);
    g_underWay->finishedChanged.wait(lock, [] { return g_underWay->finished; });
}

std::int32_t EmptyTrash(const trash::Environment& env, const char* rootPath, std::uint32_t flags,
                        const EmptyingHooks& hooks) {
    if (ShellBusy()) return kBusy;
    ShellBusyScope busy;
    static const bool waitRegistered = (qtforms::SetShellWorkWait(WaitForEmptyingUnderWay), true);
    (void)waitRegistered;
    // With the display gone (the session's end) the emptying runs on this thread: no window, no event processing.
    const bool haveWindows = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                             QThread::currentThread() == QCoreApplication::instance()->thread() &&
                             !qtforms::DisplayLost();

    if (!(flags & shell::SHERB_NOCONFIRMATION)) {
        if (!haveWindows || !AskToEmpty(ConfirmQuestion(rootPath), busy)) return kCancelled;
    }

    Shared shared;
    trash::Cancellation cancellation;
    trash::Environment run = env;
    run.cancel = &cancellation;
    if (lcTrash().isDebugEnabled() && !run.note) run.note = NoteTrash;
    const bool showProgress = haveWindows && !(flags & shell::SHERB_NOPROGRESSUI);
    QAbstractEventDispatcher* wake = haveWindows ? QThread::currentThread()->eventDispatcher() : nullptr;
    std::thread engine;
    if (haveWindows) {
        try {
            engine = std::thread(RunEngine, std::cref(run), rootPath, std::cref(hooks.engine), std::ref(shared), wake);
        } catch (const std::system_error&) {
            // No second thread: empty on this one, without progress.
        }
    }
    if (engine.joinable()) {
        const UnderWay underWay(shared);
        WaitPainting(shared, showProgress, hooks.progressDelaySeconds, cancellation, busy);
        engine.join();
    } else {
        RunEngine(run, rootPath, hooks.engine, shared, nullptr);
    }

    if (lcTrash().isDebugEnabled()) {
        const trash::Report& report = shared.report;
        qCDebug(
            lcTrash,
            "emptied%s: %llu removed, %llu failed, %llu newer than the click, %llu lone .trashinfo kept, %llu moved "
            "away, %llu stopped, %zu not examined, %zu not reached",
            shared.crashed ? " (the engine threw)" : "", static_cast<unsigned long long>(report.removedEntries),
            static_cast<unsigned long long>(report.failedEntries), static_cast<unsigned long long>(report.newerEntries),
            static_cast<unsigned long long>(report.keptInfoFiles),
            static_cast<unsigned long long>(report.movedAwayEntries),
            static_cast<unsigned long long>(report.stoppedEntries), report.notExamined.size(),
            report.notReached.size());
    }
    // A can that was never looked at, or not to the end, is not emptied: no sound that says it was.
    const bool allExamined = shared.report.notExamined.empty() && !shared.report.cancelled;
    if (!(flags & shell::SHERB_NOSOUND) && !shared.crashed && allExamined && hooks.sound) hooks.sound();
    if (shared.crashed) return kE_FAIL;
    if (shared.report.failedEntries == 0 && allExamined) return kS_OK;
    const std::string message = FailureMessage(shared.report);
    if (haveWindows) {
        TellFailures(message, busy);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    return kE_FAIL;
}

}  // namespace freedesktop
