#include "purgo/build_config.h"
#include "tests/unit/program_test.h"
#include "windows/form1.h"

namespace {

using forms::IDNO;
using StartupTest = ProgramTest;
using Strings = std::vector<std::string>;

TEST_F(StartupTest, MainLoadsTheWindowsInOrderAndWritesBackNonZeroBoxes) {
    Store("Auto", "1");
    Store("Kibbo", "0");
    Store("Splash", "1.5");
    Store("Tray", "1");
    EXPECT_FALSE(RunMain());
    EXPECT_EQ(Transcript(),
              (Strings{
                  "Load Form1",
                  "SetCaption Form1.Label1 Build 64 GA (3/01)",
                  "Load Form2",
                  "Load Form3",
                  "GetSetting Auto",
                  "SetValue Form3.Check1 1",
                  "SaveSetting Auto=1",
                  "GetSetting Kibbo",
                  "SetValue Form3.Check2 0",
                  "GetSetting Splash",
                  "SetValue Form3.Check3 2",
                  "SaveSetting Splash=2",
                  // Check5's handler asks to delete an icon that was never added: nothing reaches the shell.
                  "GetSetting Tray",
                  "SetValue Form3.Check5 1",
                  "SaveSetting Tray=1",
                  "PrevInstance",
                  "Show Form1",
              }));
}

TEST_F(StartupTest, FirstStartWithNothingStoredShowsTheSplashFiveSecondsAndKeepsTheIcon) {
    const double start = fake::State().now;
    EXPECT_FALSE(RunMain());
    EXPECT_FALSE(RunEvents());
    EXPECT_EQ(fake::Calls("SaveSetting"), Strings{});
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{"Shell_NotifyIconA 0"});
    EXPECT_EQ(fake::Calls("Hide"), Strings{"Hide Form1"});
    EXPECT_GT(fake::State().now - start, 5.0);
    EXPECT_LT(fake::State().now - start, 5.1);
    EXPECT_EQ(Module1::TrayIconShown, -1);
}

TEST_F(StartupTest, SplashAndTrayCombinations) {
    const struct {
        const char* splash;
        const char* tray;
        double waited;  // seconds that Form_Activate took, roughly
        bool iconDeleted;
    } cases[] = {
        {"0", "0", 5, false},  {"1", "0", 0, false},  {"2", "0", 0, false},
        {"-1", "0", 0, false}, {"0", "1", 14, true},  {"1", "1", 9, true},
        {"0", "2", 5, false},  {"0", "-1", 5, false}, {"junk", "1", 14, true},
    };
    for (const auto& c : cases) {
        SetUp();
        Store("Splash", c.splash);
        Store("Tray", c.tray);
        const double start = fake::State().now;
        RunMain();
        RunEvents();
        const double took = fake::State().now - start;
        EXPECT_GE(took, c.waited) << c.splash << "/" << c.tray;
        EXPECT_LT(took, c.waited + 0.1) << c.splash << "/" << c.tray;
        EXPECT_EQ(fake::Calls("Hide Form1").size(), 1u);
        const Strings expected =
            c.iconDeleted ? Strings{"Shell_NotifyIconA 0", "Shell_NotifyIconA 2"} : Strings{"Shell_NotifyIconA 0"};
        EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), expected) << c.splash << "/" << c.tray;
    }
}

TEST_F(StartupTest, UntickingHideTrayIconDuringTheNineSecondsKeepsTheIcon) {
    Store("Splash", "1");
    Store("Tray", "1");
    RunMain();
    fake::At(fake::State().now + 4, "untick Check5", [] { fake::Click("Form3", "Check5"); });
    RunEvents();
    EXPECT_EQ(Stored("Tray"), "0");
    // Ticked at load (delete of nothing), unticked by the user: add is already there, so nothing.
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{"Shell_NotifyIconA 0"});
    EXPECT_EQ(Module1::TrayIconShown, -1);
}

TEST_F(StartupTest, UnloadDuringTheSplashEndsTheProgramAndTheRestNeverRuns) {
    Store("Auto", "1");
    Store("Kibbo", "1");
    Store("Tray", "1");
    RunMain();
    fake::At(fake::State().now + 2, "session ends", [] {
        std::int16_t cancel = 0;
        fake::State().forms[0].handlers.unload(cancel);
    });
    EXPECT_TRUE(RunEvents());
    EXPECT_EQ(fake::Calls("SHEmptyRecycleBinA"), Strings{"SHEmptyRecycleBinA 0 null 1"});
    EXPECT_EQ(fake::Calls("Hide Form1"), Strings{});  // the wait never continued
    EXPECT_EQ(Actions().back(), "End");
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), (Strings{"Shell_NotifyIconA 0", "Shell_NotifyIconA 2"}));
}

TEST_F(StartupTest, ConfirmedUnloadDuringTheNineSecondsEndsWithoutTheTrayTest) {
    Store("Splash", "1");
    Store("Tray", "1");
    RunMain();
    fake::At(fake::State().now + 3, "unload", [] { fake::Click("Form3", "Command3"); });
    EXPECT_TRUE(RunEvents());
    EXPECT_EQ(fake::Calls("SHEmptyRecycleBinA"), Strings{});  // Auto is not set
    EXPECT_EQ(Actions().back(), "End");
    EXPECT_EQ(fake::Calls("GetSetting Tray").size(), 2u);  // the load and the first test, not the second
}

TEST_F(StartupTest, SecondInstanceOffersOnlyTheOptionsAndEndsOnDone) {
    fake::State().prevInstance = true;
    Store("Auto", "1");
    fake::At(fake::State().now + 30, "DONE", [] { fake::Click("Form3", "Command2"); });
    EXPECT_TRUE(RunMain());
    const Strings actions = Actions();
    const Strings tail(actions.end() - 6, actions.end());
    EXPECT_EQ(tail, (Strings{"PrevInstance", "SetEnabled Form3.Command3 0", "Show Form3", "Event DONE", "Hide Form3",
                             "End"}));
    EXPECT_EQ(fake::Calls("SHEmptyRecycleBinA"), Strings{});
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{});
    EXPECT_EQ(fake::Calls("Show Form1"), Strings{});
    // It blocked for the events instead of polling.
    EXPECT_EQ(fake::State().waits, std::vector<double>{-1});
}

TEST_F(StartupTest, SecondInstanceUnloadButtonIsDisabledAndItsIconIsItsOwn) {
    fake::State().prevInstance = true;
    Store("Tray", "1");
    fake::At(fake::State().now + 1, "unload", [] { fake::Click("Form3", "Command3"); });
    fake::At(fake::State().now + 2, "untick", [] { fake::Click("Form3", "Check5"); });
    fake::At(fake::State().now + 3, "DONE", [] { fake::Click("Form3", "Command2"); });
    EXPECT_TRUE(RunMain());
    EXPECT_EQ(fake::Calls("MsgBox"), Strings{});
    // Unticking adds an icon of this process; the run time's End deletes it, so the program itself sends no delete.
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{"Shell_NotifyIconA 0"});
}

TEST_F(StartupTest, SecondInstanceLinkOpensThePageThenTheProcessEnds) {
    fake::State().prevInstance = true;
    fake::At(fake::State().now + 5, "link", [] { fake::Click("Form3", "Label1"); });
    EXPECT_TRUE(RunMain());
    const Strings actions = Actions();
    const Strings tail(actions.end() - 5, actions.end());
    EXPECT_EQ(tail, (Strings{"Show Form3", "Event link", "Hide Form3",
                             std::string("ShellExecuteA 0 null ") + PURGO_HOME_PAGE + " null null 1", "End"}));
}

// A second instance has no icon until its own dialog adds one; "Hide system tray icon" acts only on that one.
TEST_F(StartupTest, SecondInstanceHideTrayIconActsOnlyOnItsOwnIcon) {
    const struct {
        const char* tray;
        std::vector<const char*> clicks;  // on Check5, one second apart
        Strings shellCalls;
    } cases[] = {
        {"0", {"tick"}, {}},
        {"1", {"untick", "tick"}, {"Shell_NotifyIconA 0", "Shell_NotifyIconA 2"}},
    };
    for (const auto& c : cases) {
        SetUp();
        fake::State().prevInstance = true;
        Store("Tray", c.tray);
        double at = fake::State().now;
        for (const char* click : c.clicks) fake::At(at += 1, click, [] { fake::Click("Form3", "Check5"); });
        fake::At(at + 1, "DONE", [] { fake::Click("Form3", "Command2"); });
        EXPECT_TRUE(RunMain());
        EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), c.shellCalls) << c.tray;
        const std::uint32_t picture1 = forms::WindowHandle(forms::Control(Form1::form, "Picture1"));
        for (const auto& [message, data] : fake::State().notifyCalls) {
            EXPECT_EQ(data.hWnd, picture1) << "names this process's own Picture1";
            EXPECT_EQ(data.uID, 1u);
        }
        EXPECT_EQ(Stored("Tray"), "1") << c.tray;
        EXPECT_EQ(Module1::TrayIconShown, 0) << c.tray;
    }
}

// The user brings the splash window to the front again while it waits: the handler runs again,
// nested in the wait, and every step repeats without effect.
TEST_F(StartupTest, SplashActivatedAgainWhileItWaitsRepeatsEveryStepHarmlessly) {
    Store("Tray", "1");
    RunMain();
    ClearTranscript();
    const double start = fake::State().now;
    fake::At(start + 1, "right press",
             [] { fake::SendIconMessage(shell::WM_RBUTTONDOWN); });  // the options take the front
    fake::At(start + 2, "splash activated", [] { fake::Activate("Form1"); });
    EXPECT_FALSE(RunEvents());
    EXPECT_EQ(Actions(), (Strings{"Shell_NotifyIconA 0", "Event right press", "Show Form3", "Event splash activated",
                                  // the nested handler: 5 s, hide, 9 s, delete
                                  "Hide Form1", "Shell_NotifyIconA 2",
                                  // the outer handler goes on: its wait is over, hide, 9 s, nothing to delete
                                  "Hide Form1"}));
    EXPECT_EQ(Module1::TrayIconShown, 0);
    EXPECT_FALSE(forms::IsVisible(Form1::form));
    EXPECT_GT(fake::State().now - start, 2 + 5 + 9 + 9);
    EXPECT_LT(fake::State().now - start, 2 + 5 + 9 + 9 + 0.1);
}

TEST_F(StartupTest, PauseHandlesEventsAtLeastOnceEvenForZeroSeconds) {
    int handled = 0;
    fake::At(fake::State().now, "due now", [&] { ++handled; });
    Module1::Pause(0.0f);
    EXPECT_EQ(handled, 1);
    EXPECT_GE(fake::State().doEventsCalls, 1);
    EXPECT_GT(fake::State().now, 1000.0);  // ends once the clock has moved past the entry reading
}

TEST_F(StartupTest, PauseGoesOnWhenTheClockReadsExactlyTheEndAndBlocksBetweenEvents) {
    int late = 0;
    fake::At(1009.0, "exactly at the end", [] {});
    fake::At(1009.0005, "just after", [&] { ++late; });
    Module1::Pause(9.0f);
    EXPECT_EQ(late, 1) << "a reading equal to the end must not end the wait";
    EXPECT_GT(fake::State().now, 1009.0);
    // Nine seconds in a handful of blocking waits, not a busy loop.
    EXPECT_LE(fake::State().waits.size(), 4u);
    EXPECT_GT(fake::State().waits.front(), 8.9);
}

}  // namespace
