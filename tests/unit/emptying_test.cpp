#include "app/form2.h"
#include "emptying/empty_recycle_bin.h"
#include "tests/unit/program_test.h"
#include "windows/form2.h"

namespace {

using Strings = std::vector<std::string>;

class EmptyingTest : public ProgramTest {
protected:
    // Form2 is loaded before the transcript is cleared, so its loading never shows up in the
    // expected lists.
    void SetUp() override {
        ProgramTest::SetUp();
        Form2::Load();
        ClearTranscript();
    }
};

TEST_F(EmptyingTest, NoticeIsCaptionedShownAndRepaintedBeforeTheShellUnlessKibboSaysNo) {
    const Strings withNotice = {"GetSetting Kibbo", kNoticeCaption, "Show Form2", "Repaint Form2",
                                "SHEmptyRecycleBinA 0 null 1"};
    const Strings withoutNotice = {"GetSetting Kibbo", "SHEmptyRecycleBinA 0 null 1"};
    // A null stored value means the setting is missing. Missing, zero and unreadable text all give
    // the notice; any other number, even 0.5 or -1, suppresses it.
    const struct {
        const char* stored;
        const Strings* expected;
    } cases[] = {
        {nullptr, &withNotice}, {"0", &withNotice},    {"0.0", &withNotice},   {"junk", &withNotice},
        {"1", &withoutNotice},  {"2", &withoutNotice}, {"-1", &withoutNotice}, {"0.5", &withoutNotice},
    };
    for (const auto& c : cases) {
        ClearTranscript();
        fake::State().settings.clear();
        if (c.stored) Store("Kibbo", c.stored);
        Module1::EmptyRecycleBin();
        EXPECT_EQ(Transcript(), *c.expected) << (c.stored ? c.stored : "missing");
    }
}

TEST_F(EmptyingTest, TheNoticeIsLeftShownForTheCallerToHide) {
    Module1::EmptyRecycleBin();
    EXPECT_TRUE(forms::IsVisible(Form2::form));
    EXPECT_EQ(fake::Calls("Hide"), Strings{});
}

}  // namespace
