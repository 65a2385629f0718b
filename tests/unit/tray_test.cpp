/*
 * Runs the program against the fake run time and checks what its tray icon sends to the shell and
 * what mouse messages on that icon set off. The fixture starts the program, lets its pending
 * events run and empties the records, so each test sees just the calls it causes itself. Tests
 * then call Form1 directly, signal a new taskbar or send icon messages, and compare the recorded
 * calls. The fake's state is shared, so records are cleared again between steps that are judged
 * separately.
 */
#include <cstring>
#include <limits>

#include "app/form1.h"
#include "tests/unit/program_test.h"
#include "tray/notify_record.h"
#include "windows/form1.h"
#include "windows/form2.h"
#include "windows/form3.h"

namespace {

using Strings = std::vector<std::string>;

// Double clicks of the right and middle buttons: the program names no constant for what it ignores.
constexpr std::uint32_t kRightDoubleClick = 0x0206;
constexpr std::uint32_t kMiddleDoubleClick = 0x0209;

class TrayTest : public ProgramTest {
protected:
    // The preference is stored before RunMain so that startup already finds it. Clearing comes
    // last, because startup itself adds the icon and would otherwise show up in the tests' counts.
    void SetUp() override {
        ProgramTest::SetUp();
        Store("Splash", "1");
        RunMain();
        RunEvents();  // icon added, splash hidden
        ClearTranscript();
        fake::State().notifyCalls.clear();
    }
    // Copies the whole structure, tip buffer included, so bytes after the tip's NUL are compared
    // too. The vector has the structure's own size, so a size other than 88 also fails the
    // comparison.
    static std::vector<unsigned char> Bytes(const shell::NotifyIconDataA& data) {
        std::vector<unsigned char> out(sizeof data);
        std::memcpy(out.data(), &data, sizeof data);
        return out;
    }
    // Low byte first, whatever the host's order: 0x200 becomes 00 02 00 00.
    static std::vector<unsigned char> Le32(std::uint32_t v) {
        return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                static_cast<unsigned char>(v >> 24)};
    }
};

TEST_F(TrayTest, AddAndDeleteSendExactlyTheEightyEightBytes) {
    // Hiding comes first because the icon is already shown after SetUp; a show at this point would
    // send nothing.
    Form1::TrayIconHide();
    Form1::TrayIconShow();
    ASSERT_EQ(fake::State().notifyCalls.size(), 2u);
    const auto picture = forms::Control(Form1::form, "Picture1");
    const std::uint32_t hwnd = forms::WindowHandle(picture);
    const std::uint32_t hicon = forms::PictureHandle(picture);

    std::vector<unsigned char> del;
    for (std::uint32_t v : {88u, hwnd, 1u, 0u, 0u, 0u})
        for (auto b : Le32(v)) del.push_back(b);
    // Six 32-bit fields make 24 bytes; the remaining 64, the tip, must be zero.
    del.resize(88, 0);
    EXPECT_EQ(fake::State().notifyCalls[0].first, shell::NIM_DELETE);
    EXPECT_EQ(Bytes(fake::State().notifyCalls[0].second), del);

    std::vector<unsigned char> add;
    // Size, window, id, flags, callback message and icon. The callback 0x200 is WM_MOUSEMOVE, so
    // the shell's reports reach the picture as mouse moves.
    for (std::uint32_t v : {88u, hwnd, 1u, 7u, 0x200u, hicon})
        for (auto b : Le32(v)) add.push_back(b);
    const std::string tip = "Click to EMPTY the Recycle Bin, right-click for OPTIONS";
    ASSERT_EQ(tip.size(), 55u);
    add.insert(add.end(), tip.begin(), tip.end());
    add.push_back(0);
    // The tip field is filled with spaces after its NUL, not zeros: 24 + 55 + 1 + 8 = 88.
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
    // Four calls after the first show give two messages, NIM_DELETE (2) and NIM_ADD (0); the
    // repeats send nothing.
    EXPECT_EQ(fake::Calls("Shell_NotifyIconA"), (Strings{"Shell_NotifyIconA 2", "Shell_NotifyIconA 0"}));
    EXPECT_EQ(Module1::TrayIconShown, -1);
}

TEST_F(TrayTest, ANewTaskbarGetsTheIconAgainOnlyWhenItIsMeantToBeShown) {
    ASSERT_TRUE(fake::State().taskbarCreated);
    fake::State().taskbarCreated();
    // Sent although the flag already says shown, where a plain TrayIconShow would stay silent.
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
        {{shell::WM_LBUTTONDOWN}, 1, 0},
        {{shell::WM_LBUTTONDOWN, shell::WM_LBUTTONUP, shell::WM_LBUTTONDBLCLK, shell::WM_LBUTTONUP}, 1, 0},
        {{shell::WM_RBUTTONDOWN}, 0, 1},
        {{shell::WM_RBUTTONDOWN, shell::WM_RBUTTONUP, kRightDoubleClick, shell::WM_RBUTTONUP}, 0, 1},
        {{shell::WM_MOUSEMOVE, shell::WM_LBUTTONUP, shell::WM_LBUTTONDBLCLK, shell::WM_RBUTTONUP, kRightDoubleClick,
          shell::WM_MBUTTONDOWN, shell::WM_MBUTTONUP, kMiddleDoubleClick},
         0,
         0},
        {{shell::WM_LBUTTONDOWN, shell::WM_LBUTTONUP, shell::WM_LBUTTONDOWN, shell::WM_LBUTTONUP}, 2, 0},
    };
    // The message number arrives as a position in twips and is divided back, so 513 at factor 14.4
    // travels as about 7387.2. Factors with no exact float form check that rounding does not lose
    // the message.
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
    fake::SendIconMessage(shell::WM_LBUTTONDOWN);
    // The order counts: the notice is shown and repainted before the emptying starts, and hidden
    // after it. The final 1 is the shell's flag for no confirmation.
    EXPECT_EQ(Actions(),
              (Strings{kNoticeCaption, "Show Form2", "Repaint Form2", "SHEmptyRecycleBinA 0 null 1", "Hide Form2"}));
    ClearTranscript();
    fake::SendIconMessage(shell::WM_RBUTTONDOWN);
    EXPECT_EQ(Actions(), Strings{"Show Form3"});
    EXPECT_TRUE(forms::IsVisible(Form3::form));
}

// The notice window is hidden after every left press, also when the preference kept it from showing.
TEST_F(TrayTest, LeftPressHidesTheNoticeWhetherOrNotItWasShown) {
    const Strings shown = {kNoticeCaption, "Show Form2", "Repaint Form2", "SHEmptyRecycleBinA 0 null 1", "Hide Form2"};
    const Strings notShown = {"SHEmptyRecycleBinA 0 null 1", "Hide Form2"};
    const struct {
        const char* kibbo;  // nullptr: missing
        const Strings* expected;
    } cases[] = {{nullptr, &shown}, {"0", &shown}, {"1", &notShown}, {"2", &notShown}};
    for (const auto& c : cases) {
        // Removes the previous case's value, so that the nullptr case really runs with the setting
        // absent.
        fake::State().settings.erase("Purgo/Preferences/Kibbo");
        if (c.kibbo) Store("Kibbo", c.kibbo);
        ClearTranscript();
        fake::SendIconMessage(shell::WM_LBUTTONDOWN);
        EXPECT_EQ(Actions(), *c.expected) << (c.kibbo ? c.kibbo : "missing");
        EXPECT_FALSE(forms::IsVisible(Form2::form));
    }
}

// Real pointer moves over the 41-pixel box give small quotients and do nothing.
TEST_F(TrayTest, PointerMovesOverThePictureDoNothing) {
    // The quotients run from 0 to 41, far below the mouse messages, which start at 512.
    for (float pixels = 0; pixels <= 41; ++pixels) {
        std::int16_t button = 0, shift = 0;
        float x = pixels * 15.0f, y = 15.0f;
        Form1::Picture1_MouseMove(button, shift, x, y);
    }
    EXPECT_EQ(Actions(), Strings{});
}

// Only a whole quotient names a message: near misses, negative and huge positions and NaN do nothing.
TEST_F(TrayTest, PositionsThatAreNoWholeMessageNumberDoNothing) {
    // Each value would pass for a press under a careless conversion or is unfit for one: 512.99
    // rounds to 513 (left press), 516.01 truncates to 516 (right press), and 65536 + 513 leaves
    // 513 when cut to 16 bits. 1e30 and infinity exceed every integer type, and NaN equals
    // nothing.
    for (float pixels : {513.5f, 512.99f, 516.01f, -513.0f, -516.0f, 0.0f, 65536.0f + 513.0f, 1e30f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        std::int16_t button = 0, shift = 0;
        float x = pixels * 15.0f, y = 0.0f;
        Form1::Picture1_MouseMove(button, shift, x, y);
    }
    EXPECT_EQ(Actions(), Strings{});
}

}  // namespace
