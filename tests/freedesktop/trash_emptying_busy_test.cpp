// EmptyTrash keeps the program still while it works: none of the program's handlers (tray messages, clicks,
// activations) runs before the call returns, and work queued for when the shell is idle waits for it.
#include "platform/freedesktop/trash_emptying.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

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

using trash_test::ListNames;

// The program's windows from the forms run time: a tray owner with a mouse-move handler, a window with
// an activate handler and a button with a click handler. None may run while the call is under way.
TEST_F(TrashEmptyingTest, ProgramHandlersDoNotRunDuringTheCall) {
    bool inCall = false;
    int trayMessagesInCall = 0, trayMessages = 0, clicksInCall = 0, clicks = 0, activationsInCall = 0, activations = 0;
    forms::FormLayout layout;
    layout.name = "Probe";
    layout.caption = "Probe";
    layout.clientWidth = 3000;
    layout.clientHeight = 1500;
    forms::ControlLayout picture;
    picture.kind = forms::ControlKind::PictureBox;
    picture.name = "Picture1";
    picture.width = picture.height = 480;
    forms::ControlLayout button;
    button.kind = forms::ControlKind::CommandButton;
    button.name = "Command1";
    button.caption = "Press";
    button.left = 600;
    button.width = 1200;
    button.height = 400;
    layout.controls = {picture, button};
    forms::FormHandlers handlers;
    handlers.mouseMove["Picture1"] = [&](std::int16_t&, std::int16_t&, float&, float&) {
        ++trayMessages;
        trayMessagesInCall += inCall;
    };
    handlers.click["Command1"] = [&] {
        ++clicks;
        clicksInCall += inCall;
    };
    handlers.activate = [&] {
        ++activations;
        activationsInCall += inCall;
    };
    forms::FormId form = 0;
    forms::Load(layout, handlers, form);
    const std::uint32_t owner = forms::WindowHandle(forms::Control(form, "Picture1"));
    // Shown once before, so its widgets exist (they are made at the first show).
    forms::Show(form);
    forms::DoEvents();
    forms::Hide(form);
    forms::DoEvents();
    activations = 0;
    QPushButton* pressButton = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QLatin1String("Probe")) pressButton = window->findChild<QPushButton*>();
    ASSERT_NE(pressButton, nullptr);

    // A termination signal reaches the run time through a notifier of the application object.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, qApp);
    int signalsInCall = 0, signalsHandled = 0;
    QObject::connect(notifier, &QSocketNotifier::activated, [&] {
        char byte;
        if (read(pipeEnds[0], &byte, 1) == 1) ++signalsHandled;
        signalsInCall += inCall;
    });

    HeldEngine engine;
    int ticks = 0;
    User user([&] {
        if (!inCall) return;
        if (++ticks == 1) {
            // Left press on the tray icon, as the desktop reports it.
            qtforms::PostWindowMessage(owner, 0x0200, 1, 0x0201);
            qtforms::PostWindowMessage(owner, 0x0200, 1, 0x0202);
            forms::Show(form);  // the program's window becomes active
            ASSERT_EQ(write(pipeEnds[1], "T", 1), 1);
            const QPointF at(5, 5);
            QMouseEvent press(QEvent::MouseButtonPress, at, pressButton->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, pressButton->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(pressButton, &press);
            QApplication::sendEvent(pressButton, &release);
            // A call made meanwhile (from a handler that got through) must not start a second emptying.
            EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet), kBusy);
        }
        if (ticks == 10) engine.Release();
    });
    inCall = true;
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet, {engine.Function(), 0.5}), kS_OK);
    inCall = false;
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(trayMessagesInCall + clicksInCall + activationsInCall + signalsInCall, 0);
    EXPECT_EQ(trayMessages, 0) << "a tray click during the call is dropped";
    EXPECT_EQ(clicks, 0) << "input to the program's windows during the call is discarded";
    EXPECT_EQ(activations, 1) << "the activation is delivered after the call";
    EXPECT_EQ(signalsHandled, 1) << "the termination request is handled after the call";

    // Afterwards everything reaches the program again.
    qtforms::PostWindowMessage(owner, 0x0200, 1, 0x0201);
    pressButton->click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(trayMessages, 1);
    EXPECT_EQ(clicks, 1);
    forms::Hide(form);
    delete notifier;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// The hook for notices that reach the shell on their own (a new taskbar): while a call is under way they wait.
TEST_F(TrashEmptyingTest, IdleWorkWaitsUntilTheCallHasReturned) {
    int ranOutside = 0;
    RunWhenShellIdle([&] { ++ranOutside; });
    EXPECT_EQ(ranOutside, 1) << "no call under way: at once";

    bool inCall = false;
    int ran = 0, ranInCall = 0;
    HeldEngine engine;
    int ticks = 0;
    User user([&] {
        if (++ticks == 1)
            RunWhenShellIdle([&] {
                ++ran;
                ranInCall += inCall;
            });
        if (ticks == 5) engine.Release();
    });
    inCall = true;
    EXPECT_EQ(EmptyTrash(env_, nullptr, shell::SHERB_NOCONFIRMATION | kQuiet, {engine.Function(), 0.5}), kS_OK);
    inCall = false;
    EXPECT_EQ(ran, 0) << "not even at the end of the call";
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranInCall, 0);
}

}  // namespace
}  // namespace freedesktop
