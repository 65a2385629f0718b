#include "app/form1.h"
#include "purgo/build_config.h"
#include "tests/unit/program_test.h"
#include "windows/form1.h"

namespace {

using Strings = std::vector<std::string>;
using SplashTest = ProgramTest;

TEST_F(SplashTest, BuildLabelShowsTheRevision) {
    for (int revision : {64, 0, 1234}) {
        // Sets the fixture up again so that each revision is loaded into a new Form1.
        SetUp();
        fake::State().revision = revision;
        Form1::Load();
        // Control handles count from 1 and the vector from 0, hence the minus 1. Revision 64 gives
        // "Build 64 GA (3/01)".
        EXPECT_EQ(fake::State().controls[static_cast<std::size_t>(fake::ControlNamed("Form1", "Label1") - 1)].caption,
                  "Build " + std::to_string(revision) + " GA (3/01)");
    }
}

TEST_F(SplashTest, ClickOnTheSplashPictureHidesItOpensThePageAndStartUpGoesOn) {
    Store("Tray", "1");
    RunMain();
    fake::At(fake::State().now + 1, "click splash", [] { fake::Click("Form1", "Picture2"); });
    RunEvents();
    const std::string open = std::string("ShellExecuteA 0 null ") + PURGO_HOME_PAGE + " null null 1";
    EXPECT_EQ(fake::Calls("ShellExecuteA"), Strings{open});
    EXPECT_EQ(fake::Calls("Hide Form1").size(), 2u);  // by the click, then by the activation handler
    // With Tray stored as 1 the icon is added (0) and then deleted (2), which shows start-up ran
    // on after the click.
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), (Strings{"Shell_NotifyIconA 0", "Shell_NotifyIconA 2"}));
    EXPECT_NE(std::string(PURGO_HOME_PAGE).find("/PRG_Index.htm"), std::string::npos);
}

}  // namespace
