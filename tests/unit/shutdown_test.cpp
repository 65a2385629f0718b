#include <functional>

#include "tests/unit/program_test.h"
#include "windows/form1.h"
#include "windows/form2.h"
#include "windows/form3.h"

namespace {

using Strings = std::vector<std::string>;

class ShutdownTest : public ProgramTest {
protected:
    // A first instance that has finished starting (the splash is skipped), with these preferences stored.
    void StartWith(const std::vector<std::pair<std::string, std::string>>& stored) {
        SetUp();
        Store("Splash", "1");
        for (const auto& [key, text] : stored) Store(key, text);
        RunMain();
        RunEvents();
        ClearTranscript();
    }
    // The run time unloads the splash window, as it does when the session ends.
    static void SessionEnds() {
        std::int16_t cancel = 0;
        fake::State().forms.at(static_cast<std::size_t>(fake::FormNamed("Form1") - 1)).handlers.unload(cancel);
    }
    static void UnloadConfirmed() {
        fake::SendIconMessage(shell::WM_RBUTTONDOWN);
        fake::State().msgBoxAnswers = {forms::IDYES};
        fake::Click("Form3", "Command3");
    }
};

// With the notice on, the window is shown and drawn before the shell works, and nothing hides it again.
TEST_F(ShutdownTest, TheNoticeShownWhileEndingStaysUpUntilTheProgramEnds) {
    const Strings ending = {"GetSetting Auto",     "GetSetting Kibbo",
                            kNoticeCaption,        "Show Form2",
                            "Repaint Form2",       "SHEmptyRecycleBinA 0 null 1",
                            "Shell_NotifyIconA 2", "End"};
    const struct {
        const char* way;
        void (*end)();
    } ways[] = {{"session ends", SessionEnds}, {"unload confirmed", UnloadConfirmed}};
    for (const auto& w : ways) {
        StartWith({{"Auto", "1"}, {"Kibbo", "0"}});
        EXPECT_THROW(w.end(), fake::ProgramEnded) << w.way;
        const Strings& all = Transcript();
        ASSERT_GE(all.size(), ending.size()) << w.way;
        EXPECT_EQ(Strings(all.end() - static_cast<std::ptrdiff_t>(ending.size()), all.end()), ending) << w.way;
        EXPECT_EQ(fake::Calls("Hide Form2"), Strings{}) << w.way;
        EXPECT_TRUE(forms::IsVisible(Form2::form)) << w.way;
    }
}

// What the user sees in the options dialog for each stored "Auto", and whether the end empties the bin.
// Texts no check box can show leave the box unticked and the store untouched, while the end still reads
// every non-zero number as true.
TEST_F(ShutdownTest, AutoAsTheDialogShowsItAndAsTheEndReadsIt) {
    const struct {
        const char* stored;  // nullptr: missing
        std::int16_t box;
        const char* storedAfterStart;
        bool empties;
    } cases[] = {
        {"1", 1, "1", true},
        {"2", 2, "2", true},
        // Numbers no box can hold show grayed, as a stored 2 does: the box never says off while the end empties.
        {"-1", 2, "2", true},
        {"3", 2, "2", true},
        {"7", 2, "2", true},
        {"40000", 2, "2", true},
        {"1e9", 2, "2", true},
        {"0", 0, "0", false},
        {nullptr, 0, "<missing>", false},
        {"garbage", 0, "garbage", false},
    };
    for (const auto& c : cases) {
        const std::string name = c.stored ? c.stored : "missing";
        if (c.stored) {
            StartWith({{"Auto", c.stored}, {"Kibbo", "1"}});
        } else {
            StartWith({{"Kibbo", "1"}});
        }
        EXPECT_EQ(forms::GetValue(fake::ControlNamed("Form3", "Check1")), c.box) << name;
        EXPECT_EQ(Stored("Auto"), c.storedAfterStart) << name;
        EXPECT_THROW(SessionEnds(), fake::ProgramEnded) << name;
        // The end first asks whether this is the instance that owns the icon.
        const Strings expected =
            c.empties ? Strings{"PrevInstance", "SHEmptyRecycleBinA 0 null 1", "Shell_NotifyIconA 2", "End"}
                      : Strings{"PrevInstance", "Shell_NotifyIconA 2", "End"};
        EXPECT_EQ(Actions(), expected) << name;
    }
}

// A second instance, its options open, hears the session's end: it ends without emptying and without the notice,
// whatever Auto says; the first instance does the emptying.
TEST_F(ShutdownTest, ASecondInstanceEndsWithTheSessionWithoutEmptying) {
    for (const char* autoText : {"1", "-1", "0"}) {
        SetUp();
        Store("Auto", autoText);
        Store("Kibbo", "0");
        fake::State().prevInstance = true;
        fake::At(fake::State().now + 1.0, "session ends", SessionEnds);
        EXPECT_TRUE(RunMain()) << autoText;
        EXPECT_EQ(fake::Calls("SHEmptyRecycleBinA"), Strings{}) << autoText;
        EXPECT_EQ(fake::Calls("Show Form2"), Strings{}) << autoText;
        EXPECT_EQ(Transcript().back(), "End") << autoText;
    }
}

}  // namespace
