#include <cstring>
#include <limits>

#include "emptying/form2.h"
#include "tests/unit/program_test.h"
#include "tray/notify_record.h"
#include "windows/form1.h"
#include "windows/form3.h"

namespace {

using Strings = std::vector<std::string>;

class TrayTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Store("Splash", "1");
        RunMain();
        RunEvents();  // icon added, splash hidden
        ClearTranscript();
        fake::State().notifyCalls.clear();
    }
    static std::vector<unsigned char> Bytes(const shell::NotifyIconDataA& data) {
        std::vector<unsigned char> out(sizeof data);
        std::memcpy(out.data(), &data, sizeof data);
        return out;
    }
    static std::vector<unsigned char> Le32(std::uint32_t v) {
        return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                static_cast<unsigned char>(v >> 24)};
    }
};

TEST_F(TrayTest, AddAndDeleteSendExactlyTheEightyEightBytes) {
    Form1::TrayIconHide();
    Form1::TrayIconShow();
    ASSERT_EQ(fake::State().notifyCalls.size(), 2u);
    const auto picture = forms::Control(Form1::form, "Picture1");
    const std::uint32_t hwnd = forms::WindowHandle(picture);
    const std::uint32_t hicon = forms::PictureHandle(picture);

    std::vector<unsigned char> del;
    for (std::uint32_t v : {88u, hwnd, 1u, 0u, 0u, 0u})
        for (auto b : Le32(v)) del.push_back(b);
    del.resize(88, 0);
    EXPECT_EQ(fake::State().notifyCalls[0].first, shell::NIM_DELETE);
    EXPECT_EQ(Bytes(fake::State().notifyCalls[0].second), del);

    std::vector<unsigned char> add;
    for (std::uint32_t v : {88u, hwnd, 1u, 7u, 0x200u, hicon})
        for (auto b : Le32(v)) add.push_back(b);
    const std::string tip = "Click to EMPTY the Recycle Bin, right-click for OPTIONS";
    ASSERT_EQ(tip.size(), 55u);
    add.insert(add.end(), tip.begin(), tip.end());
    add.push_back(0);
    add.insert(add.end(), 8, ' ');
    EXPECT_EQ(fake::State().notifyCalls[1].first, shell::NIM_ADD);
    EXPECT_EQ(Bytes(fake::State().notifyCalls[1].second), add);
    EXPECT_STREQ(fake::State().notifyCalls[1].second.szTip, tip.c_str());
}

TEST_F(TrayTest, ShowAndHideOnlyCallTheShellWhenTheStateChanges) {
    fake::State().notifyResult = 0;  // the shell refuses: the flag changes all the same
    Form1::TrayIconShow();
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{});
    Form1::TrayIconHide();
    Form1::TrayIconHide();
    Form1::TrayIconShow();
    Form1::TrayIconShow();
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), (Strings{"Shell_NotifyIconA 2", "Shell_NotifyIconA 0"}));
    EXPECT_EQ(Module1::TrayIconShown, -1);
}

TEST_F(TrayTest, ANewTaskbarGetsTheIconAgainOnlyWhenItIsMeantToBeShown) {
    ASSERT_TRUE(fake::State().taskbarCreated);
    fake::State().taskbarCreated();
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{"Shell_NotifyIconA 0"});
    EXPECT_EQ(fake::State().notifyCalls.back().second.uFlags, 7u);
    Form1::TrayIconHide();
    ClearTranscript();
    fake::State().taskbarCreated();
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), Strings{});
}

// The shell reports each mouse action; double clicks come as press, release, double click, release.
TEST_F(TrayTest, MouseMessagesDispatchOnPressesOnlyAtEveryFactor) {
    const struct {
        std::vector<std::uint32_t> messages;
        std::size_t emptyings;
        std::size_t optionShows;
    } cases[] = {
        {{0x201}, 1, 0},
        {{0x201, 0x202, 0x203, 0x202}, 1, 0},
        {{0x204}, 0, 1},
        {{0x204, 0x205, 0x206, 0x205}, 0, 1},
        {{0x200, 0x202, 0x203, 0x205, 0x206, 0x207, 0x208, 0x209}, 0, 0},
        {{0x201, 0x202, 0x201, 0x202}, 2, 0},
    };
    for (float factor : {15.0f, 12.0f, 10.0f, 7.5f, 14.4f, 13.333333f, 26.666666f, 1.0f}) {
        for (const auto& c : cases) {
            ClearTranscript();
            fake::State().twipsPerPixel = factor;
            for (auto m : c.messages) fake::SendIconMessage(m);
            EXPECT_EQ(fake::Calls("SHEmptyRecycleBinA").size(), c.emptyings) << "factor " << factor;
            EXPECT_EQ(fake::Calls("Hide Form2").size(), c.emptyings) << "factor " << factor;
            EXPECT_EQ(fake::Calls("Show Form3").size(), c.optionShows) << "factor " << factor;
        }
    }
}

TEST_F(TrayTest, LeftPressEmptiesThenHidesTheNoticeAndRightPressShowsTheOptions) {
    fake::SendIconMessage(0x201);
    EXPECT_EQ(Actions(), (Strings{"SetCaption Form2.Label1 Purgo is emptying the Recycle Bin", "Show Form2",
                                  "Repaint Form2", "SHEmptyRecycleBinA 0 null 1", "Hide Form2"}));
    ClearTranscript();
    fake::SendIconMessage(0x204);
    EXPECT_EQ(Actions(), Strings{"Show Form3"});
    EXPECT_TRUE(forms::IsVisible(Form3::form));
}

// The notice window is hidden after every left press, also when the preference kept it from showing.
TEST_F(TrayTest, LeftPressHidesTheNoticeWhetherOrNotItWasShown) {
    const Strings shown = {"SetCaption Form2.Label1 Purgo is emptying the Recycle Bin", "Show Form2", "Repaint Form2",
                           "SHEmptyRecycleBinA 0 null 1", "Hide Form2"};
    const Strings notShown = {"SHEmptyRecycleBinA 0 null 1", "Hide Form2"};
    const struct {
        const char* kibbo;  // nullptr: missing
        const Strings* expected;
    } cases[] = {{nullptr, &shown}, {"0", &shown}, {"1", &notShown}, {"2", &notShown}};
    for (const auto& c : cases) {
        fake::State().settings.erase("Purgo/Preferences/Kibbo");
        if (c.kibbo) Store("Kibbo", c.kibbo);
        ClearTranscript();
        fake::SendIconMessage(0x201);
        EXPECT_EQ(Actions(), *c.expected) << (c.kibbo ? c.kibbo : "missing");
        EXPECT_FALSE(forms::IsVisible(Form2::form));
    }
}

// Real pointer moves over the 41-pixel box give small quotients and do nothing.
TEST_F(TrayTest, PointerMovesOverThePictureDoNothing) {
    for (float pixels = 0; pixels <= 41; ++pixels) {
        std::int16_t button = 0, shift = 0;
        float x = pixels * 15.0f, y = 15.0f;
        Form1::Picture1_MouseMove(button, shift, x, y);
    }
    EXPECT_EQ(Actions(), Strings{});
}

// Only a whole quotient names a message: near misses, negative and huge positions and NaN do nothing.
TEST_F(TrayTest, PositionsThatAreNoWholeMessageNumberDoNothing) {
    for (float pixels : {513.5f, 512.99f, 516.01f, -513.0f, -516.0f, 0.0f, 65536.0f + 513.0f, 1e30f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        std::int16_t button = 0, shift = 0;
        float x = pixels * 15.0f, y = 0.0f;
        Form1::Picture1_MouseMove(button, shift, x, y);
    }
    EXPECT_EQ(Actions(), Strings{});
}

}  // namespace
