// EmptyTrash with a scratch home trash (and a mount table with no volumes, so nothing else is ever
// found): the question, the progress window, the failure message, the result codes. A "user" ticks on a timer
// during the call; it answers the boxes and looks at the windows the way a person would.
#include "platform/freedesktop/trash_emptying.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms.h"
#include "platform/freedesktop/emptying_dialogs.h"
#include "platform/freedesktop/emptying_texts.h"
#include "platform/freedesktop/shell_busy.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash_emptying_fixture.h"

namespace freedesktop {
namespace {

using trash_test::Exists;
using trash_test::ListNames;

TEST_F(TrashEmptyingTest, WithoutQuestionEmptiesTheCan) {
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet), kS_OK);
    EXPECT_TRUE(CanIsEmpty());
    EXPECT_TRUE(Exists(can_.path));  // the can itself stays
}

// The messages of one logging category while the object lives.
class CategoryLog {
public:
    explicit CategoryLog(const char* category) {
        category_ = category;
        lines_ = &lines;
        previous_ = qInstallMessageHandler(&Keep);
    }
    ~CategoryLog() {
        qInstallMessageHandler(previous_);
        lines_ = nullptr;
    }
    std::vector<std::string> lines;

private:
    static void Keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (lines_ != nullptr && context.category != nullptr && std::string(context.category) == category_) {
            lines_->push_back(message.toStdString());
        }
    }
    static inline std::string category_;
    static inline std::vector<std::string>* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(TrashEmptyingTest, TheTrashLogIsSilentUntilItsRuleTurnsItOn) {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) GTEST_SKIP() << "QT_LOGGING_RULES decides over the test's rules";
    {
        CategoryLog log("purgo.trash");
        EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet), kS_OK);
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
    can_.TrashFile("again");
    QLoggingCategory::setFilterRules("purgo.trash.debug=true");
    CategoryLog log("purgo.trash");
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet), kS_OK);
    QLoggingCategory::setFilterRules("");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"found the can " + can_.path,
                                                   "emptied: 1 removed, 0 failed, 0 newer than the click, 0 lone "
                                                   ".trashinfo kept, 0 moved away, 0 stopped, 0 not examined, 0 "
                                                   "not reached"}));
}

TEST_F(TrashEmptyingTest, QuestionDecidesWhetherAnythingIsDeleted) {
    const struct {
        const char* answer;  // how the user answers
        std::int32_t result;
        bool emptied;
    } cases[] = {
        {"Yes", kS_OK, true},
        {"No", kCancelled, false},
        {"Enter", kCancelled, false},  // No is the default button
        {"Escape", kCancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        can_.TrashFile("again");
        QString asked;
        User user([&] {
            auto* box = FindTopLevel<QMessageBox>(kConfirmBoxName);
            if (box == nullptr || !asked.isEmpty()) return;
            asked = box->text();
            const std::string answer = c.answer;
            if (answer == "Yes") box->button(QMessageBox::Yes)->click();
            if (answer == "No") box->button(QMessageBox::No)->click();
            if (answer == "Enter" || answer == "Escape") {
                // Typed keys: input that must reach the shell's own box while the program's windows get none.
                const auto key = answer == "Enter" ? Qt::Key_Return : Qt::Key_Escape;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
            }
        });
        EXPECT_EQ(EmptyTrash(env_, nullptr, kQuiet), c.result);
        EXPECT_EQ(asked.toStdString(), ConfirmQuestion(nullptr));
        EXPECT_EQ(CanIsEmpty(), c.emptied);
        EXPECT_EQ(Exists(can_.files("again")), !c.emptied);
    }
}

TEST_F(TrashEmptyingTest, SlowEmptyingShowsProgressWindowUntilDone) {
    HeldEngine engine;
    bool seen = false;
    std::string title, count;
    QImage pixels;
    User user([&] {
        auto* window = FindTopLevel<QWidget>(kProgressWindowName);
        if (window == nullptr || seen || window->windowHandle() == nullptr || !window->windowHandle()->isExposed())
            return;
        // The engine's report crosses from its thread; the window may show before it has come in.
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().contains(QLatin1String(" of "))) count = label->text().toStdString();
        if (count.empty()) return;
        seen = true;
        title = window->windowTitle().toStdString();
        // What the display holds for the window, not what the widget would draw.
        pixels = window->screen()->grabWindow(window->winId()).toImage();
        engine.Release();
    });
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | shell::SHERB_NOSOUND, {engine.Function(), 0.05}),
              kS_OK);
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, kEmptyingTitle);
    EXPECT_EQ(count, "1 of 3 items");
    EXPECT_TRUE(CanIsEmpty());
    EXPECT_EQ(FindTopLevel<QWidget>(kProgressWindowName), nullptr) << "the window goes with the call";
    // Painted: more than one colour (frame, text, bar), not a blank rectangle.
    ASSERT_FALSE(pixels.isNull());
    const QRgb first = pixels.pixel(0, 0);
    int differing = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) differing += pixels.pixel(x, y) != first;
    EXPECT_GT(differing, pixels.width());
}

// An end that cannot go back into the event loop (the display is gone) waits for the engine from inside the
// call: once the wait returns, the engine has done all its work.
TEST_F(TrashEmptyingTest, WaitingForTheEmptyingUnderWayReturnsOnceTheEngineHasFinished) {
    WaitForEmptyingUnderWay();  // none under way: returns at once
    HeldEngine engine;
    bool waited = false, emptyAfterWait = false;
    std::thread releaser;
    User user([&] {
        if (waited) return;
        waited = true;
        releaser = std::thread([&engine] { engine.Release(); });
        WaitForEmptyingUnderWay();
        emptyAfterWait = CanIsEmpty();
    });
    EXPECT_EQ(EmptyTrash(env_, nullptr, kQuiet | shell::SHERB_NOCONFIRMATION, {engine.Function(), 0}), kS_OK);
    releaser.join();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(emptyAfterWait);
    WaitForEmptyingUnderWay();  // the call is over: returns at once
}

TEST_F(TrashEmptyingTest, NoProgressWindowBeforeTheDelayOrWhenTurnedOff) {
    const struct {
        const char* what;
        std::uint32_t flags;
        double delay;
    } cases[] = {
        {"finished before the delay", shell::SHERB_NOCONFIRMATION | shell::SHERB_NOSOUND, 3600.0},
        {"turned off", shell::SHERB_NOCONFIRMATION | kQuiet, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        can_.TrashFile("again");
        HeldEngine engine;
        int ticks = 0;
        bool seen = false;
        User user([&] {
            seen = seen || FindTopLevel<QWidget>(kProgressWindowName) != nullptr;
            if (++ticks == 10) engine.Release();  // the loop has turned often enough to have shown it
        });
        EXPECT_EQ(EmptyTrash(env_, nullptr, c.flags, {engine.Function(), c.delay}), kS_OK);
        EXPECT_FALSE(seen);
        EXPECT_TRUE(CanIsEmpty());
    }
}

TEST_F(TrashEmptyingTest, LeftoversAreToldOnceWithCountAndFirstPath) {
    const trash::Report leftovers{2, 3, "/scratch/Trash/files/stuck", {}};
    int boxes = 0;
    std::string told;
    User user([&] {
        if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) {
            ++boxes;
            told = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        }
    });
    auto engine = [&](const trash::Environment&, const char*, const std::function<void(trash::Progress)>&) {
        return leftovers;
    };
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet, {engine, 0.5}), kE_FAIL);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(told, FailureMessage(leftovers));
}

TEST_F(TrashEmptyingTest, ACanThatCouldNotBeExaminedIsAFailureToldByItsPath) {
    env_.workerPath = scratch_ / "no-such-worker";  // as when no process can be started for it
    std::string told;
    User user([&] {
        if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) {
            told = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet), kE_FAIL);
    const trash::Report expected{0, 1, "", {can_.path}};
    EXPECT_EQ(told, FailureMessage(expected));
    EXPECT_EQ(ListNames(can_.files()).size(), 3u);
}

TEST_F(TrashEmptyingTest, UndeletableEntryIsReportedByItsPath) {
    can_.TrashFile("stuck");
    if (!trash_test::SetImmutable(can_.files("stuck"), true)) GTEST_SKIP() << "cannot make a file immutable here";
    std::string told;
    User user([&] {
        if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) {
            told = box->text().toStdString();
            box->button(QMessageBox::Ok)->click();
        }
    });
    const std::int32_t result = EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet);
    trash_test::SetImmutable(can_.files("stuck"), false);
    EXPECT_EQ(result, kE_FAIL);
    EXPECT_EQ(told, "1 item could not be deleted from the Trash:\n" + can_.files("stuck"));
    EXPECT_EQ(ListNames(can_.files()), std::vector<std::string>{"stuck"});
}

// An engine that waits, having counted, until the emptying is cancelled (half a minute at most, so that a press that
// is never acted on fails the test instead of hanging it), and then runs the real one.
trash::Report RunOnlyOnceCancelled(const trash::Environment& env, const char* rootPath,
                                   const std::function<void(trash::Progress)>& progress) {
    progress({0, 3});
    if (env.cancel == nullptr) return trash::EmptyAllCans(env, rootPath, progress);
    pollfd cancelled{env.cancel->fd(), POLLIN, 0};
    for (int waited = 0; !env.cancel->Cancelled() && waited < 30; ++waited) poll(&cancelled, 1, 1000);
    return trash::EmptyAllCans(env, rootPath, progress);
}

// Input as the display delivers it, through the application (and so through whatever filters it holds), never by
// calling the button: a mouse click on Cancel, Space and Esc typed into the window, the desktop's close request.
void Press(QWidget* window, QPushButton* cancel, const std::string& how) {
    auto send = [](QWidget* to, QEvent&& event) { QApplication::sendEvent(to, &event); };
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    const QPointF centre = QRectF(cancel->rect()).center();
    if (how == "mouse") {
        const QPointF global = cancel->mapToGlobal(centre);
        send(cancel, QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, {}));
        send(cancel, QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, {}));
    } else if (how == "Space" || how == "Escape") {
        const auto key = how == "Space" ? Qt::Key_Space : Qt::Key_Escape;
        const QString text = how == "Space" ? QStringLiteral(" ") : QString(QChar(0x1b));
        send(focus, QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        send(focus, QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    } else if (how == "close") {
        send(window, QCloseEvent());
    }
}

TEST_F(TrashEmptyingTest, CancelInTheProgressWindowStopsTheEmptyingAndTellsWhatStayed) {
    for (const char* how : {"mouse", "Space", "Escape", "close"}) {
        SCOPED_TRACE(how);
        bool pressed = false, focusOnCancel = false, disabledAtOnce = false, stillShown = false;
        std::string told, line;
        int sounds = 0;
        User user([&] {
            if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) {
                told = box->text().toStdString();
                box->button(QMessageBox::Ok)->click();
                return;
            }
            auto* window = FindTopLevel<QWidget>(kProgressWindowName);
            if (window == nullptr || pressed) return;
            for (QPushButton* cancel : window->findChildren<QPushButton*>()) {
                if (cancel->text() != QLatin1String("Cancel")) continue;
                pressed = true;
                focusOnCancel = window->focusWidget() == cancel;
                Press(window, cancel, how);
                // Taken in the same turn of the loop, whatever the engine is doing meanwhile.
                disabledAtOnce = !cancel->isEnabled();
                stillShown = window->isVisible();
                for (QLabel* label : window->findChildren<QLabel*>())
                    if (label->text().startsWith(QLatin1String("Cancel"))) line = label->text().toStdString();
            }
        });
        EmptyingHooks hooks{RunOnlyOnceCancelled, 0.0, [&] { ++sounds; }};
        EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION, hooks), kE_FAIL);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(focusOnCancel) << "the keyboard is on Cancel as the window comes up";
        EXPECT_TRUE(disabledAtOnce);
        EXPECT_TRUE(stillShown) << "the window goes with the emptying, not before";
        EXPECT_EQ(line, "Cancelling\u2026");
        trash::Report stayed;
        stayed.notReached = {can_.path};
        stayed.cancelled = true;
        EXPECT_EQ(told, FailureMessage(stayed));
        EXPECT_EQ(sounds, 0);
        EXPECT_EQ(ListNames(can_.files()).size(), 3u);
    }
}

// An engine that takes its time to stop once cancelled, as one whose worker is stuck in the kernel and is given up
// only after a grace period: the window shows at once that the press was taken, and keeps drawing and taking events
// meanwhile; the call returns once the engine has stopped.
TEST_F(TrashEmptyingTest, CancelIsTakenAtOnceWhileTheEngineTakesItsTimeToStop) {
    auto slowToStop = [](const trash::Environment& env, const char*,
                         const std::function<void(trash::Progress)>& progress) {
        progress({0, 3});
        pollfd cancelled{env.cancel->fd(), POLLIN, 0};
        for (int waited = 0; !env.cancel->Cancelled() && waited < 30; ++waited) poll(&cancelled, 1, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // stopping, and saying nothing meanwhile
        trash::Report report;
        report.cancelled = env.cancel->Cancelled();
        report.failedEntries = 3;
        return report;
    };
    bool pressed = false;
    int ticksWhileStopping = 0;
    std::string lineWhileStopping;
    User user([&] {
        if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) {
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto* window = FindTopLevel<QWidget>(kProgressWindowName);
        if (window == nullptr) return;
        QPushButton* cancel = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Cancel")) cancel = button;
        if (cancel == nullptr) return;
        if (!pressed) {
            pressed = true;
            Press(window, cancel, "Escape");
            return;
        }
        if (cancel->isEnabled()) return;
        ++ticksWhileStopping;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().startsWith(QLatin1String("Cancel"))) lineWhileStopping = label->text().toStdString();
    });
    EmptyingHooks hooks{slowToStop, 0.0, [] {}};
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION, hooks), kE_FAIL);
    EXPECT_TRUE(pressed);
    // The user's clock ticks every 10 ms: the loop kept running while the engine stopped.
    EXPECT_GT(ticksWhileStopping, 20);
    EXPECT_EQ(lineWhileStopping, "Cancelling\u2026");
}

// Presses Cancel as soon as the progress window shows and OK on the message that follows, from the display's own
// events: nothing of it wakes the call's loop before the window is there, as with a person at the screen.
class CancelWhenShown : public QObject {
public:
    CancelWhenShown() { qApp->installEventFilter(this); }
    ~CancelWhenShown() override { qApp->removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        QAbstractButton* press = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && box->objectName() == kFailureBoxName) {
            press = box->button(QMessageBox::Ok);
        } else if (auto* window = qobject_cast<QWidget*>(watched);
                   window != nullptr && window->objectName() == QLatin1String(kProgressWindowName)) {
            shown = true;
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Cancel")) press = button;
        }
        if (press != nullptr) QMetaObject::invokeMethod(press, &QAbstractButton::click, Qt::QueuedConnection);
        return false;
    }
};

// An engine that says nothing at all (its worker held still before its first word, a volume that hangs at once)
// until the emptying is cancelled; without Cancel it gives up after half a minute, so a missing window fails the test
// rather than hanging it.
trash::Report SilentUntilCancelled(const trash::Environment& env, const char*,
                                   const std::function<void(trash::Progress)>&) {
    trash::Report report;
    pollfd cancelled{env.cancel->fd(), POLLIN, 0};
    for (int waited = 0; !env.cancel->Cancelled() && waited < 30; ++waited) poll(&cancelled, 1, 1000);
    report.cancelled = env.cancel->Cancelled();
    return report;
}

TEST_F(TrashEmptyingTest, ProgressWindowComesUpWhileTheEngineSaysNothing) {
    // Delays of different lengths: a timer of the event loop may wake it a little before the delay is over.
    for (double delay : {0.3, 0.5, 0.7, 1.0}) {
        SCOPED_TRACE(delay);
        CancelWhenShown user;
        EmptyingHooks hooks{SilentUntilCancelled, delay, [] {}};
        EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | shell::SHERB_NOSOUND, hooks), kE_FAIL);
        EXPECT_TRUE(user.shown);
    }
}

TEST_F(TrashEmptyingTest, TheSoundPlaysOnlyWhenEveryPlaceWasEmptiedToTheEnd) {
    auto cancelledAtOnce = [](const trash::Environment&, const char*, const std::function<void(trash::Progress)>&) {
        trash::Report report;
        report.cancelled = true;
        return report;
    };
    struct Case {
        const char* what;
        EngineFunction engine;
        std::string workerPath;
        std::int32_t result;
        int sounds;
    };
    const Case cases[] = {
        {"everything went", trash::EmptyAllCans, PURGO_TEST_TRASH_WORKER, kS_OK, 1},
        {"a place not examined", trash::EmptyAllCans, scratch_ / "no-such-worker", kE_FAIL, 0},
        {"cancelled", cancelledAtOnce, PURGO_TEST_TRASH_WORKER, kE_FAIL, 0},
    };
    User user([&] {
        if (auto* box = FindTopLevel<QMessageBox>(kFailureBoxName)) box->button(QMessageBox::Ok)->click();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        can_.TrashFile("again");
        env_.workerPath = c.workerPath;
        int sounds = 0;
        EmptyingHooks hooks{c.engine, 0.5, [&] { ++sounds; }};
        EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | shell::SHERB_NOPROGRESSUI, hooks), c.result);
        EXPECT_EQ(sounds, c.sounds);
    }
}

}  // namespace
}  // namespace freedesktop
