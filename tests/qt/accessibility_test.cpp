// What assistive technology is told about the forms run time's windows: roles and names of the
// windows and pictures, which pictures take the focus and what their click offers, and which
// button is the default at each focus stop.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms.h"

namespace {

using namespace forms;

// The left edge is not set, so controls are told apart by top alone. In the focus test the tops 0,
// 600, 1200 and 1800 with a height of 500 leave gaps of 100 between neighbours. The picture test
// puts two pictures at top 0, which does not matter there because it finds them by name, not by
// position.
ControlLayout Make(ControlKind kind, const char* name, int top, int tabIndex, const char* caption = "") {
    ControlLayout c;
    c.kind = kind;
    c.name = name;
    c.top = top;
    c.width = 1500;
    c.height = 500;
    c.tabIndex = tabIndex;
    c.caption = caption;
    return c;
}

// The caption doubles as the form's name and is what ShowWindow searches for. Hidden windows stay
// loaded, so each window needs a caption of its own, or the search could return one from an
// earlier case.
FormLayout Window(const char* caption, std::vector<ControlLayout> controls) {
    FormLayout f;
    f.name = caption;
    f.caption = caption;
    f.clientWidth = 4905;
    f.clientHeight = 3195;
    f.font = Font{"Tahoma", 8.25f, 700};
    f.controls = std::move(controls);
    return f;
}

// The run time keeps every window for the life of the process: each is hidden again at the end of its test,
// as a widget still shown cannot outlive the QApplication.
struct ShownWindow {
    // Zero means nothing was loaded, and the destructor then leaves the run time alone.
    FormId form = 0;
    QWidget* widget = nullptr;
    // Hiding in the destructor also covers a failed ASSERT, which returns from the test early.
    ~ShownWindow() {
        if (form != 0) Hide(form);
    }
};

// Load writes the id straight into the guard, so the window is hidden again whatever fails later.
// DoEvents has to run before the search, because Show alone does not make the widgets. If no title
// matches, the widget stays null, which callers must check before using it.
void ShowWindow(ShownWindow& shown, const FormLayout& layout, FormHandlers handlers = {}) {
    Load(layout, std::move(handlers), shown.form);
    Show(shown.form);
    DoEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QString::fromStdString(layout.caption)) shown.widget = w;
}

// Qt owns the returned interface, so callers must not delete it.
QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Searches the window's descendants, not the window itself, and returns the first exact match. The
// names compared are the spoken ones, without the mnemonic mark: a button captioned "&DONE" is
// found as "DONE".
QWidget* Named(QWidget* window, const char* accessibleName) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (Accessible(w)->text(QAccessible::Name) == QLatin1String(accessibleName)) return w;
    return nullptr;
}

TEST(Accessibility, AWindowWithADefaultButtonIsADialogEveryOtherAWindowNamedByItsCaption) {
    ControlLayout done = Make(ControlKind::CommandButton, "Command1", 0, 0, "&DONE");
    done.isDefault = true;
    // The third case has a button that is not the default, which shows that the default flag, not
    // the mere presence of a button, makes the window a dialog.
    struct Case {
        const char* caption;
        std::vector<ControlLayout> controls;
        QAccessible::Role role;
    } cases[] = {
        {"With default", {done}, QAccessible::Dialog},
        {"Without buttons", {Make(ControlKind::Label, "Label1", 0, 0, "text")}, QAccessible::Window},
        {"Button not default", {Make(ControlKind::CommandButton, "Command1", 0, 0, "&Go")}, QAccessible::Window},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each window is hidden before the next one is shown.
        ShownWindow shown;
        ShowWindow(shown, Window(c.caption, c.controls));
        QWidget* window = shown.widget;
        ASSERT_NE(window, nullptr) << c.caption;
        QAccessibleInterface* top = Accessible(window);
        EXPECT_EQ(top->role(), c.role) << c.caption;
        EXPECT_EQ(top->text(QAccessible::Name), QLatin1String(c.caption));
    }
}

TEST(Accessibility, PicturesAreNamedImagesAndOnlyAClickableOneIsALinkTakesTheFocusAndOffersItsClick) {
    ControlLayout splash = Make(ControlKind::PictureBox, "Picture2", 0, 1);
    splash.picture = Picture::SplashPicture;
    ControlLayout icon = Make(ControlKind::PictureBox, "Picture1", 0, 0);
    icon.picture = Picture::ProgramIcon;
    ControlLayout kibbo = Make(ControlKind::PictureBox, "Picture3", 600, 2);
    kibbo.picture = Picture::KibboPicture;
    kibbo.toolTip = "What are you lookin' at?";
    int clicks = 0;
    FormHandlers handlers;
    handlers.click["Picture2"] = [&clicks] { ++clicks; };
    handlers.mouseMove["Picture1"] = [](std::int16_t&, std::int16_t&, float&, float&) {};
    ShownWindow shown;
    ShowWindow(shown, Window("Pictures", {splash, icon, kibbo}), handlers);
    QWidget* window = shown.widget;
    ASSERT_NE(window, nullptr);

    struct Expected {
        const char* name;
        bool focusable;
        const char* description;
        QAccessible::Role role;  // the picture that opens a page is a link
    } expected[] = {
        {"Purgo splash picture", true, "", QAccessible::Link},
        {"Purgo icon", false, "", QAccessible::Graphic},
        {"Kibbo", false, "What are you lookin' at?", QAccessible::Graphic},
    };
    for (const Expected& e : expected) {
        QWidget* picture = Named(window, e.name);
        ASSERT_NE(picture, nullptr) << e.name;
        QAccessibleInterface* a = Accessible(picture);
        EXPECT_EQ(a->role(), e.role) << e.name;
        EXPECT_EQ(a->state().focusable, e.focusable) << e.name;
        EXPECT_EQ(picture->focusPolicy() != Qt::NoFocus, e.focusable) << e.name;
        EXPECT_EQ(a->text(QAccessible::Description), QLatin1String(e.description)) << e.name;
        const QStringList actions = a->actionInterface()->actionNames();
        EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), e.focusable) << e.name;
    }
    // The window opens with the focus on the only picture that does something.
    EXPECT_EQ(window->focusWidget(), Named(window, "Purgo splash picture"));
    Accessible(Named(window, "Purgo splash picture"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    Accessible(Named(window, "Purgo icon"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

// A frame holds, for assistive technology, what a person sees inside it: its own controls and the window's controls
// drawn over it, in reading order, each labelled by the frame; a control beside the frame stays the window's. A label
// with a click handler is a link whose press is the click.
TEST(Accessibility, AFrameHoldsEveryControlSeenInsideItAndLabelsEachOfThem) {
    ControlLayout frame = Make(ControlKind::Frame, "Frame1", 120, 7, "OPTIONS");
    frame.left = 105;
    frame.width = 4695;
    frame.height = 2415;
    ControlLayout first = Make(ControlKind::CheckBox, "Check1", 360, 2, "First");
    first.container = "Frame1";
    first.left = 120;
    first.width = 4455;
    first.height = 255;
    auto over = [](const char* name, int top, int tab, const char* caption) {
        ControlLayout c = Make(ControlKind::CheckBox, name, top, tab, caption);
        c.left = 225;
        c.width = 4455;
        c.height = 255;
        return c;
    };
    ControlLayout link = Make(ControlKind::Label, "Label1", 1920, 8, "Click here");
    link.container = "Frame1";
    link.left = 120;
    link.width = 4455;
    link.height = 255;
    ControlLayout below = Make(ControlKind::CommandButton, "Command1", 2640, 0, "&Below");
    // Declared before the frame, so drawn under it: not seen inside it although it lies in its area.
    ControlLayout under = over("Check9", 600, 9, "Under");
    int clicks = 0;
    FormHandlers handlers;
    handlers.click["Label1"] = [&clicks] { ++clicks; };
    ShownWindow shown;
    ShowWindow(shown,
               Window("Grouped", {under, frame, first, over("Check2", 840, 3, "Second"),
                                  over("Check3", 1200, 4, "Third"), over("Check5", 1560, 5, "Fifth"), link, below}),
               handlers);
    ASSERT_NE(shown.widget, nullptr);
    QAccessibleInterface* window = Accessible(shown.widget);
    QAccessibleInterface* group = Accessible(Named(shown.widget, "OPTIONS"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);

    std::vector<std::string> inside, onWindow;
    for (int i = 0; i < group->childCount(); ++i)
        inside.push_back(group->child(i)->text(QAccessible::Name).toStdString());
    for (int i = 0; i < window->childCount(); ++i)
        onWindow.push_back(window->child(i)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(inside, (std::vector<std::string>{"First", "Second", "Third", "Fifth", "Click here"}));
    EXPECT_EQ(onWindow, (std::vector<std::string>{"Under", "OPTIONS", "Below"}));

    for (const char* name : {"First", "Second", "Third", "Fifth"}) {
        QAccessibleInterface* box = Accessible(Named(shown.widget, name));
        EXPECT_EQ(box->role(), QAccessible::CheckBox) << name;
        EXPECT_TRUE(box->state().checkable) << name;
        EXPECT_EQ(box->parent()->object(), group->object()) << name;
        EXPECT_EQ(group->indexOfChild(box), box->parent()->indexOfChild(box)) << name;
        EXPECT_GE(group->indexOfChild(box), 0) << name;
        const auto labels = box->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << name << " is labelled by the frame, once";
        EXPECT_EQ(labels.front().first->object(), group->object()) << name;
    }
    EXPECT_EQ(group->relations(QAccessible::Labelled).size(), 5);
    EXPECT_EQ(Accessible(Named(shown.widget, "Under"))->parent()->object(), window->object());

    QAccessibleInterface* linkObject = Accessible(Named(shown.widget, "Click here"));
    EXPECT_EQ(linkObject->role(), QAccessible::Link);
    EXPECT_FALSE(linkObject->state().focusable) << "the label takes no focus";
    linkObject->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
    // A box's toggle action is a click: its handler runs, as for the mouse or Space.
    QAccessibleInterface* second = Accessible(Named(shown.widget, "Second"));
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(second->state().checked);
}

// Qt keeps a default button only inside a QDialog; here the state follows what Enter presses at each stop.
TEST(Accessibility, AtEveryFocusStopExactlyOneButtonIsTheDefaultTheOneEnterPresses) {
    ControlLayout done = Make(ControlKind::CommandButton, "Command2", 0, 0, "&DONE");
    done.isDefault = true;
    ControlLayout unload = Make(ControlKind::CommandButton, "Command3", 600, 1, "&Unload Purgo");
    ControlLayout check = Make(ControlKind::CheckBox, "Check1", 1200, 2, "Box");
    ControlLayout save = Make(ControlKind::CommandButton, "Command1", 1800, 3, "&Save Settings");
    // Collects control names such as "Command2", while the stops below look buttons up by their
    // accessible names.
    std::vector<std::string> pressed;
    FormHandlers handlers;
    // Capturing the pointer by value is enough, since it points to a string literal that outlives
    // the loop.
    for (const char* name : {"Command1", "Command2", "Command3"})
        handlers.click[name] = [&pressed, name] { pressed.push_back(name); };
    ShownWindow shown;
    ShowWindow(shown, Window("Defaults", {done, unload, check, save}), handlers);
    QWidget* window = shown.widget;
    ASSERT_NE(window, nullptr);
    // A focused button is itself the default, and the check box falls back to the button marked as
    // default. With the focus on "Box", for example, "DONE" is the default and Enter presses
    // Command2.
    struct Stop {
        const char* focus;  // accessible name of the focused control
        const char* defaultButton;
        const char* pressedBy;
    } stops[] = {
        {"DONE", "DONE", "Command2"},
        {"Unload Purgo", "Unload Purgo", "Command3"},
        {"Box", "DONE", "Command2"},
        {"Save Settings", "Save Settings", "Command1"},
    };
    for (const Stop& s : stops) {
        QWidget* focus = Named(window, s.focus);
        ASSERT_NE(focus, nullptr) << s.focus;
        focus->setFocus();
        // Gathering every default button, rather than looking for the expected one, makes the
        // comparison fail both when there is none and when there are two.
        std::vector<QString> defaults;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            QAccessibleInterface* a = Accessible(button);
            EXPECT_EQ(a->role(), QAccessible::PushButton);
            if (a->state().defaultButton) defaults.push_back(a->text(QAccessible::Name));
        }
        EXPECT_EQ(defaults, std::vector<QString>{QLatin1String(s.defaultButton)}) << "focus on " << s.focus;
        // Emptied at each stop, so the list holds just what this one Enter pressed.
        pressed.clear();
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and the result can be read straight afterwards.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &enter);
        EXPECT_EQ(pressed, std::vector<std::string>{s.pressedBy}) << "focus on " << s.focus;
    }
    EXPECT_EQ(Accessible(Named(window, "DONE"))->text(QAccessible::Accelerator), QLatin1String("Alt+D"));
    // A disabled default button is pressed by nothing, so nothing is the default while the box has the focus.
    Named(window, "DONE")->setEnabled(false);
    // The last stop left the focus on "Save Settings", which would itself be the default, so the
    // focus must move to the box first.
    Named(window, "Box")->setFocus();
    for (QPushButton* button : window->findChildren<QPushButton*>())
        EXPECT_FALSE(Accessible(button)->state().defaultButton) << button->text().toStdString();
}

}  // namespace
