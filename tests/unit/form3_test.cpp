#include "preferences/preferences.h"
#include "purgo/build_config.h"
#include "tests/unit/program_test.h"
#include "windows/form3.h"

namespace {

using Strings = std::vector<std::string>;

// Brings the program up through its own start-up and opens the dialog by a message to the tray
// icon. The transcript is cleared last, so tests see only what the dialog itself causes.
class OptionsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Store("Splash", "1");
        RunMain();
        RunEvents();
        fake::SendIconMessage(shell::WM_RBUTTONDOWN);  // the options dialog, opened from the icon
        ClearTranscript();
    }
    // Reads the box's current state from the form, not from the settings, so that the two can be
    // compared.
    static std::int16_t Value(const char* box) { return forms::GetValue(fake::ControlNamed("Form3", box)); }
};

TEST_F(OptionsTest, EachBoxStoresItsValueAtOnce) {
    const struct {
        const char* box;
        const char* key;
    } boxes[] = {{"Check1", "Auto"}, {"Check2", "Kibbo"}, {"Check3", "Splash"}, {"Check5", "Tray"}};
    for (const auto& b : boxes) {
        // Two clicks take each box away from its starting value and back, so both directions must
        // be stored. Four boxes clicked twice make the eight writes counted below.
        for (int click = 0; click < 2; ++click) {
            fake::Click("Form3", b.box);
            EXPECT_EQ(Stored(b.key), std::to_string(Value(b.box))) << b.box;
        }
    }
    EXPECT_EQ(fake::Calls("SaveSetting").size(), 8u);
}

TEST_F(OptionsTest, HideTrayIconWritesFirstThenDeletesOrAddsTheIconAtOnce) {
    fake::Click("Form3", "Check5");
    fake::Click("Form3", "Check5");
    // The first click stores 1 and deletes the icon (2); the second stores 0 and adds it again
    // (0). In both, the write comes before the icon call.
    EXPECT_EQ(Actions(),
              (Strings{"SaveSetting Tray=1", "Shell_NotifyIconA 2", "SaveSetting Tray=0", "Shell_NotifyIconA 0"}));
}

TEST_F(OptionsTest, AGrayedHideTrayIconBoxCountsAsHide) {
    // Setting the value from code runs the same handling as a click, so the write and the icon
    // call follow the recorded SetValue.
    forms::SetValue(fake::ControlNamed("Form3", "Check5"), 2);
    EXPECT_EQ(Actions(), (Strings{"SetValue Form3.Check5 2", "SaveSetting Tray=2", "Shell_NotifyIconA 2"}));
}

TEST_F(OptionsTest, SaveSettingsOnlyBeeps) {
    // A copy taken before the click, to show that the button changes no setting: the boxes have
    // already stored theirs.
    const auto before = fake::State().settings;
    fake::Click("Form3", "Command1");
    EXPECT_EQ(Actions(), Strings{"Beep"});
    EXPECT_EQ(fake::State().settings, before);
    EXPECT_TRUE(forms::IsVisible(Form3::form));
}

TEST_F(OptionsTest, DoneHidesAndReopeningShowsTheSameBoxes) {
    fake::Click("Form3", "Check2");
    fake::Click("Form3", "Command2");
    EXPECT_FALSE(forms::IsVisible(Form3::form));
    fake::SendIconMessage(shell::WM_RBUTTONDOWN);
    EXPECT_TRUE(forms::IsVisible(Form3::form));
    // The 1 set before hiding is still there, so reopening did not reset the box.
    EXPECT_EQ(Value("Check2"), 1);
}

TEST_F(OptionsTest, UnloadAnsweredNoBringsTheDialogBackUnchanged) {
    // Answers are queued before the click because the message box is answered from this list while
    // the click is being handled.
    fake::State().msgBoxAnswers = {forms::IDNO};
    fake::Click("Form3", "Command3");
    EXPECT_EQ(Actions(),
              (Strings{"Hide Form3", "MsgBox 36 Purgo: Are you sure you want to unload Purgo?", "Show Form3"}));
}

TEST_F(OptionsTest, UnloadAnsweredYesRunsGoodbye) {
    // Auto at 1 makes the goodbye empty the bin, and Kibbo at 1 keeps the notice out, so no Form2
    // calls appear in the expected list.
    Store("Auto", "1");
    Store("Kibbo", "1");
    fake::State().msgBoxAnswers = {forms::IDYES};
    // The fake reports the program's end by throwing, which lets the test go on to check the
    // actions that led up to it.
    EXPECT_THROW(fake::Click("Form3", "Command3"), fake::ProgramEnded);
    EXPECT_EQ(Actions(), (Strings{"Hide Form3", "MsgBox 36 Purgo: Are you sure you want to unload Purgo?",
                                  "SHEmptyRecycleBinA 0 null 1", "Shell_NotifyIconA 2", "End"}));
}

TEST_F(OptionsTest, TheLinkHidesTheDialogThenOpensTheWebPage) {
    fake::Click("Form3", "Label1");
    EXPECT_EQ(Actions(),
              (Strings{"Hide Form3", std::string("ShellExecuteA 0 null ") + PURGO_HOME_PAGE + " null null 1"}));
}

// A number no box can hold is shown as a stored 2 is, grayed, since every reader but Tray's counts it as set;
// written back as "2", it reads the same to all of them. A half goes to the even neighbour, here 0.
TEST_F(OptionsTest, InitialisationShowsNumbersNoBoxCanHoldGrayed) {
    fake::Reset();
    Module1::TrayIconShown = 0;
    Store("Auto", "-1");
    Store("Kibbo", "1e9");
    Store("Splash", "3");
    Store("Tray", "0.5");
    RunMain();
    EXPECT_EQ(Value("Check1"), 2);
    EXPECT_EQ(Value("Check2"), 2);
    EXPECT_EQ(Value("Check3"), 2);
    EXPECT_EQ(Value("Check5"), 0);
    EXPECT_EQ(fake::Calls("SaveSetting"),
              (Strings{"SaveSetting Auto=2", "SaveSetting Kibbo=2", "SaveSetting Splash=2"}));
    EXPECT_EQ(Stored("Tray"), "0.5");  // left as it was
}

}  // namespace

namespace {

// A store that refuses a write: the box goes back to what is stored, one box tells the user which option and why,
// the icon follows what is stored, and the program goes on.
TEST_F(OptionsTest, ARefusedWriteShowsWhatIsStoredAndSaysSoOnce) {
    const struct {
        const char* box;
        const char* key;
        const char* stored;  // nullptr: missing
    } cases[] = {
        {"Check1", "Auto", nullptr}, {"Check1", "Auto", "1"},     {"Check2", "Kibbo", nullptr},
        {"Check3", "Splash", "1"},   {"Check5", "Tray", nullptr}, {"Check5", "Tray", "2"},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.box) + (c.stored ? std::string(" stored ") + c.stored : " missing");
        // Each case gets a new program, so a refusal set for one key cannot carry over to the next
        // case.
        SetUp();
        if (c.stored) {
            Store(c.key, c.stored);
            // Brings the box in line with the store first. This has to come before the refusal is
            // set, since changing a box can itself write the setting.
            forms::SetValue(fake::ControlNamed("Form3", c.box), preferences::ReadCheckBoxValue(c.key));
        }
        // The box and icon states before the click are what the refused write must lead back to.
        const std::int16_t shownBefore = Value(c.box);
        const std::int16_t iconBefore = Module1::TrayIconShown;
        fake::State().saveFailures[c.key] = "Access is denied (the store)";
        ClearTranscript();
        // An end of the program is caught here so that it is reported under the case's name and
        // the remaining cases still run.
        try {
            fake::Click("Form3", c.box);
        } catch (const fake::ProgramEnded&) {
            ADD_FAILURE() << name << ": the program ended";
        }
        EXPECT_EQ(Value(c.box), shownBefore) << name;
        EXPECT_EQ(Stored(c.key), c.stored ? c.stored : "<missing>") << name;
        // Comparing with a one-element list also checks the count: a second message box would fail
        // the case.
        EXPECT_EQ(fake::Calls("MsgBox"), Strings{"MsgBox 48 Purgo: Purgo could not save the option \"" +
                                                 std::string(c.key) + "\": Access is denied (the store)."})
            << name;
        EXPECT_EQ(Module1::TrayIconShown, iconBefore) << name;
        EXPECT_TRUE(forms::IsVisible(Form3::form)) << name;
    }
}

}  // namespace
