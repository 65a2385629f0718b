// The Qt forms run time on Qt's offscreen platform: layouts become widgets where the
// twips say, check boxes and buttons report their clicks as the program expects, and
// messages for a picture box's window arrive as its mouse moves.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/appearance.h"
#include "platform/qt/pictures.h"
#include "platform/qt/forms_for_shell.h"

namespace {

using namespace forms;

ControlLayout Make(ControlKind kind, const char* name, int left, int top, int width, int height) {
    ControlLayout c;
    c.kind = kind;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

class FormsRunTime : public ::testing::Test {
protected:
    // Each test loads its own window: the run time keeps every window for the life of the process.
    FormId LoadWindow(FormLayout layout, FormHandlers handlers = {}) {
        FormId id = 0;
        Load(layout, std::move(handlers), id);
        return id;
    }
    static FormLayout Window(const char* name) {
        FormLayout f;
        f.name = name;
        f.caption = "Test";
        f.clientWidth = 4905;
        f.clientHeight = 3195;
        f.font = Font{"Tahoma", 8.25f, 700};
        return f;
    }
    // Shows the window and lets the event pump make its widgets.
    static void ShowNow(FormId form) {
        Show(form);
        DoEvents();
    }
    static QWidget* TopLevel(const char* title) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QString::fromLatin1(title)) return w;
        return nullptr;
    }
};

TEST_F(FormsRunTime, PlacesEveryControlWhereItsTwipsSay) {
    FormLayout f = Window("Geometry");
    f.caption = "Geometry";
    ControlLayout frame = Make(ControlKind::Frame, "Frame1", 105, 120, 4695, 2415);
    ControlLayout inside = Make(ControlKind::CheckBox, "Check1", 120, 360, 4455, 255);
    inside.container = "Frame1";
    ControlLayout button = Make(ControlKind::CommandButton, "Command1", 1680, 2640, 1500, 500);
    f.controls = {frame, inside, button};
    const FormId form = LoadWindow(f);
    ShowNow(form);
    QWidget* window = TopLevel("Geometry");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(327, 213));
    ASSERT_EQ(TwipsPerPixelX(), 15.0f);
    auto* box = window->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->geometry(), QRect(8, 24, 297, 17));  // relative to the frame
    EXPECT_EQ(box->mapTo(window, QPoint(0, 0)), QPoint(15, 32));
    EXPECT_TRUE(box->isTristate());
    Hide(form);
}

TEST_F(FormsRunTime, CheckBoxesReportEveryChangeOfValueAsAClick) {
    FormLayout f = Window("Boxes");
    f.caption = "Boxes";
    f.controls = {Make(ControlKind::CheckBox, "Check1", 0, 0, 3000, 255)};
    int clicks = 0;
    FormHandlers handlers;
    handlers.click["Check1"] = [&clicks] { ++clicks; };
    const FormId form = LoadWindow(f, handlers);
    const ControlId box = Control(form, "Check1");

    struct Step {
        std::int16_t set;
        int clicksAfter;
    };
    const Step program[] = {{0, 0}, {2, 1}, {2, 1}, {1, 2}, {0, 3}};  // only changes count
    for (const auto& step : program) {
        SetValue(box, step.set);
        EXPECT_EQ(GetValue(box), step.set);
        EXPECT_EQ(clicks, step.clicksAfter) << "after setting " << step.set;
    }

    // A user's click only ticks and unticks; a grayed box becomes unticked.
    ShowNow(form);
    auto* widget = TopLevel("Boxes")->findChild<QCheckBox*>();
    struct UserStep {
        std::int16_t before, after;
    };
    const UserStep user[] = {{2, 0}, {0, 1}, {1, 0}};
    for (const auto& step : user) {
        SetValue(box, step.before);
        const int before = clicks;
        widget->click();
        EXPECT_EQ(GetValue(box), step.after);
        EXPECT_EQ(clicks, before + 1);
    }
    Hide(form);
}

TEST_F(FormsRunTime, EnterPressesTheDefaultButtonAndEscapeNothing) {
    FormLayout f = Window("Keys");
    f.caption = "Keys";
    ControlLayout done = Make(ControlKind::CommandButton, "Done", 0, 0, 1500, 500);
    done.isDefault = true;
    ControlLayout box = Make(ControlKind::CheckBox, "Check1", 0, 600, 3000, 255);
    box.tabIndex = 1;
    f.controls = {done, box};
    std::vector<std::string> calls;
    FormHandlers handlers;
    handlers.click["Done"] = [&calls] { calls.push_back("Done"); };
    handlers.click["Check1"] = [&calls] { calls.push_back("Check1"); };
    const FormId form = LoadWindow(f, handlers);
    ShowNow(form);
    QWidget* window = TopLevel("Keys");
    auto* checkBox = window->findChild<QCheckBox*>();
    checkBox->setFocus();
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(checkBox, &press);
    }
    EXPECT_EQ(calls, std::vector<std::string>{"Done"});
    EXPECT_TRUE(IsVisible(form));  // Esc did not close it
    Hide(form);
}

TEST_F(FormsRunTime, ActivationFollowsShowFromTheEventPumpOnce) {
    FormLayout f = Window("Activation");
    f.caption = "Activation";
    int activations = 0;
    FormHandlers handlers;
    handlers.activate = [&activations] { ++activations; };
    const FormId form = LoadWindow(f, handlers);
    Show(form);
    EXPECT_TRUE(IsVisible(form));
    EXPECT_EQ(activations, 0);  // not inside Show
    DoEvents();
    EXPECT_EQ(activations, 1);
    Show(form);  // already the active window
    DoEvents();
    EXPECT_EQ(activations, 1);
    Hide(form);
    Hide(form);  // hiding a hidden window does nothing
    EXPECT_FALSE(IsVisible(form));
    Show(form);
    DoEvents();
    EXPECT_EQ(activations, 2);
    Hide(form);
}

// A window manager's close button (Openbox draws one) on a window the program shows again later: the unload
// handler runs, the window is hidden and stays loaded, so the next Show (the icon's right press) works.
TEST_F(FormsRunTime, ACloseRequestHidesTheWindowAndKeepsItLoaded) {
    for (const bool withUnloadHandler : {false, true}) {
        FormLayout f = Window(withUnloadHandler ? "CloseWithHandler" : "Close");
        f.caption = f.name;
        f.controls = {Make(ControlKind::CheckBox, "Check1", 0, 0, 3000, 255)};
        int unloads = 0;
        FormHandlers handlers;
        if (withUnloadHandler) handlers.unload = [&unloads](std::int16_t&) { ++unloads; };
        const FormId form = LoadWindow(f, handlers);
        const ControlId box = Control(form, "Check1");
        SetValue(box, 1);
        Show(form);
        DoEvents();
        ASSERT_TRUE(TopLevel(f.name.c_str())->close() == false) << "the close was not refused";
        EXPECT_FALSE(IsVisible(form));
        EXPECT_EQ(unloads, withUnloadHandler ? 1 : 0);
        Show(form);
        EXPECT_TRUE(IsVisible(form));
        EXPECT_EQ(GetValue(box), 1) << "the window was loaded afresh";
        Hide(form);
    }
}

TEST_F(FormsRunTime, MessagesForAPictureBoxWindowArriveAsItsMouseMoves) {
    FormLayout f = Window("Owner");
    f.caption = "Owner";
    ControlLayout icon = Make(ControlKind::PictureBox, "Picture1", 360, 360, 615, 615);
    icon.picture = Picture::ProgramIcon;
    f.controls = {icon};
    std::vector<std::pair<float, float>> moves;
    FormHandlers handlers;
    handlers.mouseMove["Picture1"] = [&moves](std::int16_t& button, std::int16_t& shift, float& x, float& y) {
        EXPECT_EQ(button, 0);
        EXPECT_EQ(shift, 0);
        moves.emplace_back(x, y);
    };
    const FormId form = LoadWindow(f, handlers);
    const ControlId picture = Control(form, "Picture1");
    const std::uint32_t hwnd = WindowHandle(picture);

    EXPECT_TRUE(qtforms::IsWindowHandle(hwnd));
    EXPECT_FALSE(qtforms::IsWindowHandle(hwnd + 1000));
    EXPECT_FALSE(qtforms::PostWindowMessage(hwnd + 1000, 0x0200, 1, 0x0201));
    EXPECT_FALSE(qtforms::IconForHandle(PictureHandle(picture)).isNull());
    EXPECT_TRUE(qtforms::IconForHandle(hwnd).isNull());

    ASSERT_TRUE(qtforms::PostWindowMessage(hwnd, 0x0200, 1, 0x0201));
    ASSERT_TRUE(qtforms::PostWindowMessage(hwnd, 0x0200, 1, 0x00030204));
    ASSERT_TRUE(qtforms::PostWindowMessage(hwnd, 0x0400, 1, 0x0201));  // other messages mean nothing
    EXPECT_TRUE(moves.empty());                                        // queued, not delivered inside the call
    DoEvents();
    const std::vector<std::pair<float, float>> expected = {{0x201 * 15.0f, 0.0f}, {0x204 * 15.0f, 3 * 15.0f}};
    EXPECT_EQ(moves, expected);
}

// Each window keeps its own controls: ids and handles given out for the controls of windows loaded one after
// another lead back to the window and the control they were given for, and to no other.
TEST_F(FormsRunTime, EachControlOfEveryLoadedWindowIsReachedByItsIdAndHandle) {
    struct Loaded {
        FormId form = 0;
        std::vector<std::string> clicks, moves;
    };
    std::vector<Loaded> loaded(3);
    const char* const captions[] = {"First of three", "Second of three", "Third of three"};
    for (std::size_t w = 0; w < loaded.size(); ++w) {
        FormLayout f = Window(captions[w]);
        f.caption = captions[w];
        for (std::size_t c = 0; c <= w; ++c) {  // one control more on each window: no two ranges of ids alike
            const std::string n = std::to_string(c + 1);
            ControlLayout picture = Make(ControlKind::PictureBox, "", 0, 0, 300, 300);
            picture.name = "Picture" + n;
            ControlLayout box = Make(ControlKind::CheckBox, "", 0, 600, 3000, 255);
            box.name = "Check" + n;
            f.controls.push_back(picture);
            f.controls.push_back(box);
        }
        FormHandlers handlers;
        Loaded& mine = loaded[w];
        for (const ControlLayout& c : f.controls) {
            const std::string name = c.name;
            handlers.click[name] = [&mine, name] { mine.clicks.push_back(name); };
            handlers.mouseMove[name] = [&mine, name](std::int16_t&, std::int16_t&, float&, float&) {
                mine.moves.push_back(name);
            };
        }
        mine.form = LoadWindow(f, handlers);
    }

    std::vector<ControlId> ids;
    for (std::size_t w = 0; w < loaded.size(); ++w) {
        for (std::size_t c = 0; c <= w; ++c) {
            const std::string n = std::to_string(c + 1);
            const ControlId box = Control(loaded[w].form, "Check" + n);
            const std::uint32_t hwnd = WindowHandle(Control(loaded[w].form, "Picture" + n));
            ids.push_back(box);
            SetValue(box, 1);
            EXPECT_EQ(GetValue(box), 1);
            EXPECT_EQ(qtforms::WindowCaption(hwnd), QString::fromLatin1(captions[w]));
            ASSERT_TRUE(qtforms::PostWindowMessage(hwnd, 0x0200, 0, 0x0201));
            DoEvents();
            EXPECT_EQ(loaded[w].clicks.back(), "Check" + n);
            EXPECT_EQ(loaded[w].moves.back(), "Picture" + n);
        }
        EXPECT_EQ(loaded[w].clicks.size(), w + 1) << captions[w];
        EXPECT_EQ(loaded[w].moves.size(), w + 1) << captions[w];
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two controls share an id";
}

// A hidden window costs nothing: loading it and everything the program does before showing it make
// no widget, font or picture, and the first show makes them with the state the program set.
TEST_F(FormsRunTime, WidgetsFontsAndPicturesWaitForTheFirstShow) {
    FormLayout f = Window("Lazy");
    f.caption = "Lazy";
    ControlLayout label = Make(ControlKind::Label, "Label1", 0, 0, 3000, 255);
    label.font = Font{"Times New Roman", 9.0f, 400};
    ControlLayout splash = Make(ControlKind::PictureBox, "Picture2", 0, 300, 600, 600);
    splash.picture = Picture::SplashPicture;
    splash.autoSize = true;
    ControlLayout icon = Make(ControlKind::PictureBox, "Picture1", 0, 900, 615, 615);
    icon.picture = Picture::ProgramIcon;
    f.controls = {label,
                  splash,
                  icon,
                  Make(ControlKind::CheckBox, "Check1", 0, 1600, 3000, 255),
                  Make(ControlKind::CheckBox, "Check2", 0, 1900, 3000, 255),
                  Make(ControlKind::CommandButton, "Command1", 0, 2200, 1500, 500)};
    std::vector<std::string> calls;
    FormHandlers handlers;
    handlers.initialize = [&calls] { calls.push_back("initialize"); };
    handlers.activate = [&calls] { calls.push_back("activate"); };
    handlers.click["Check1"] = [&calls] { calls.push_back("Check1"); };
    handlers.mouseMove["Picture1"] = [&calls](std::int16_t&, std::int16_t&, float&, float&) {
        calls.push_back("move");
    };

    const auto widgets = QApplication::allWidgets().size();
    const int fonts = qtforms::FontsMade(), pictures = qtforms::PicturesMade();
    auto nothingMade = [&] {
        return QApplication::allWidgets().size() == widgets && qtforms::FontsMade() == fonts &&
               qtforms::PicturesMade() == pictures;
    };
    const FormId form = LoadWindow(f, handlers);
    SetCaption(Control(form, "Label1"), "Build 7");
    SetValue(Control(form, "Check1"), 1);
    SetValue(Control(form, "Check2"), 2);
    SetEnabled(Control(form, "Command1"), false);
    EXPECT_EQ(GetValue(Control(form, "Check2")), 2);
    const std::uint32_t owner = WindowHandle(Control(form, "Picture1"));
    EXPECT_FALSE(qtforms::IconForHandle(PictureHandle(Control(form, "Picture1"))).isNull());
    ASSERT_TRUE(qtforms::PostWindowMessage(owner, 0x0200, 1, 0x0201));
    DoEvents();
    EXPECT_TRUE(nothingMade());
    EXPECT_EQ(calls, (std::vector<std::string>{"initialize", "Check1", "move"}));
    EXPECT_EQ(TopLevel("Lazy"), nullptr);

    // Shown and hidden again before the event pump runs (the splash switched off): still nothing made.
    Show(form);
    EXPECT_TRUE(IsVisible(form));
    Hide(form);
    DoEvents();
    EXPECT_TRUE(nothingMade());
    EXPECT_FALSE(IsVisible(form));

    ShowNow(form);
    QWidget* window = TopLevel("Lazy");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(qtforms::FontsMade(), fonts);
    EXPECT_EQ(qtforms::PicturesMade(), pictures + 2);  // the splash once, the icon once
    EXPECT_EQ(window->findChild<QLabel*>()->text(), QString::fromLatin1("Build 7"));
    const auto boxes = window->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->checkState(), Qt::Checked);
    EXPECT_EQ(boxes[1]->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(window->findChild<QPushButton*>()->isEnabled());
    EXPECT_EQ(calls.back(), "activate");

    // A user's click reaches the value the program reads.
    boxes[0]->click();
    EXPECT_EQ(GetValue(Control(form, "Check1")), 0);
    Hide(form);
}

TEST_F(FormsRunTime, WaitingWithALimitReturnsWithoutAnyEvent) {
    WaitForEvents(0.01);  // must come back although nothing happens
    const double before = Clock();
    WaitForEvents(0.0);
    EXPECT_GE(Clock(), before);
}

TEST_F(FormsRunTime, SettingsWrittenAreReadBack) {
    EXPECT_EQ(GetSetting("PurgoTest", "Preferences", "Auto", "0"), "0");
    SaveSetting("PurgoTest", "Preferences", "Auto", "1");
    EXPECT_EQ(GetSetting("PurgoTest", "Preferences", "Auto", "0"), "1");
}

// A settings file that cannot be written (here its folder is a file, which holds for root too) ends nothing
// and shows nothing: the value stays what is stored, and the refusal says where and why for the program to tell.
TEST_F(FormsRunTime, ASettingThatCannotBeStoredIsRefusedWithWhereAndWhy) {
    const std::string blocker = std::string(std::getenv("XDG_CONFIG_HOME")) + "/PurgoUnwritable";
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    const std::string refused = SaveSetting("PurgoUnwritable", "Preferences", "Auto", "1");
    EXPECT_NE(refused.find(blocker + "/PurgoUnwritable.conf: Not a directory"), std::string::npos) << refused;
    EXPECT_EQ(GetSetting("PurgoUnwritable", "Preferences", "Auto", "0"), "0");
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
    EXPECT_EQ(SaveSetting("PurgoTest", "Preferences", "Stored", "1"), "");  // a store that takes it says nothing
}

using FormsRunTimeDeathTest = FormsRunTime;

TEST_F(FormsRunTimeDeathTest, FailingOperationsRaiseTheRunTimeError) {
    FormLayout f = Window("Errors");
    f.caption = "Errors";
    f.controls = {Make(ControlKind::CheckBox, "Check1", 0, 0, 3000, 255),
                  Make(ControlKind::PictureBox, "Picture1", 0, 300, 600, 600)};
    const FormId form = LoadWindow(f);
    EXPECT_EXIT(Control(form, "Nothing"), ::testing::ExitedWithCode(1), "no control 'Nothing'");
    EXPECT_EXIT(SetValue(Control(form, "Check1"), 3), ::testing::ExitedWithCode(1), "invalid property value");
    EXPECT_EXIT(PictureHandle(Control(form, "Picture1")), ::testing::ExitedWithCode(1), "holds no icon");
    EXPECT_EXIT(WindowHandle(Control(form, "Check1")), ::testing::ExitedWithCode(1), "no window handle");
    FormLayout bad = Window("Bad");
    ControlLayout orphan = Make(ControlKind::Label, "Label1", 0, 0, 100, 100);
    orphan.container = "Frame9";
    bad.controls = {orphan};
    EXPECT_EXIT(LoadWindow(bad), ::testing::ExitedWithCode(1), "is not a frame");
}

}  // namespace

int main(int argc, char** argv) {
    // No display needed, and no message box may wait for a click when a death test raises the error.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char scratch[] = "/tmp/purgo-qt-test.XXXXXX";
    if (::mkdtemp(scratch) == nullptr) return 1;
    ::setenv("XDG_CONFIG_HOME", scratch, 1);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // Qt may run threads of its own
    QApplication app(argc, argv);
    qtforms::InstallAccessibility();  // as the run time does at start
    const int result = RUN_ALL_TESTS();
    std::system((std::string("rm -rf '") + scratch + "'").c_str());
    return result;
}
