/*
 * Runs the options dialog, in which a box's click is what saves it. Load registers the handlers
 * and Form_Initialize copies the stored preferences into the boxes; a box whose value changes then
 * reports a click, which passes through Store back to the preferences. Check5 also shows or hides
 * the tray icon. The buttons and the link mostly hide the window, which stays loaded, so form
 * remains valid for the next show.
 */
#include "windows/form3.h"

#include "app/form1_lifecycle.h"
#include "app/preferences.h"
#include "purgo/build_config.h"
#include "windows/control_layout.h"
#include "windows/form1.h"
#include "windows/open_document.h"

namespace Form3 {

forms::FormId form = 0;

const forms::FormLayout& Layout() {
    using namespace forms;
    static const FormLayout layout = [] {
        FormLayout f;
        f.name = "Form3";
        f.caption = "Purgo";
        f.clientWidth = 4905;
        f.clientHeight = 3195;
        f.backColor = Color::System(COLOR_WINDOW);
        f.font = Font{"Tahoma", 8.25f, 700};

        // Positions count from the container: Check1 at 120, 360 inside the frame at 105, 120
        // lands at 225, 480, in line with the window's own boxes at left 225 and 360 above Check2
        // at 840.
        auto checkBox = [](const char* name, const char* container, int left, int top, int tabIndex,
                           const char* caption) {
            ControlLayout c =
                windows::MakeControl(ControlKind::CheckBox, name, container, left, top, 4455, 255, tabIndex, caption);
            c.foreColor = Color::System(COLOR_WINDOWTEXT);
            c.backColor = Color::System(COLOR_WINDOW);
            return c;
        };

        ControlLayout frame =
            windows::MakeControl(ControlKind::Frame, "Frame1", "", 105, 120, 4695, 2415, 7, "OPTIONS");
        frame.backColor = Color::System(COLOR_WINDOW);
        frame.foreColor = Color::System(COLOR_WINDOWTEXT);

        ControlLayout link = windows::MakeControl(ControlKind::Label, "Label1", "Frame1", 120, 1920, 4455, 255, 8,
                                                  "Click here for free tech support or more info on Purgo");
        link.alignment = Alignment::Center;
        link.font = Font{"Tahoma", 8.25f, 400, false, true};
        link.foreColor = Color::System(COLOR_ACTIVECAPTION);
        link.transparent = true;

        ControlLayout done =
            windows::MakeControl(ControlKind::CommandButton, "Command2", "", 1680, 2640, 1500, 500, 0, "&DONE");
        done.isDefault = true;

        // Check2, Check3 and Check5 belong to the window but lie over the frame, drawn above it.
        f.controls = {
            frame,
            checkBox("Check1", "Frame1", 120, 360, 2, "Empty Recycle Bin automagically at Shutdown"),
            link,
            checkBox("Check2", "", 225, 840, 3, "Don't show Kibbo when emptying the Recycle Bin"),
            checkBox("Check3", "", 225, 1200, 4, "Don't show splash screen at startup"),
            checkBox("Check5", "", 225, 1560, 5, "Hide system tray icon"),
            windows::MakeControl(ControlKind::CommandButton, "Command1", "", 120, 2640, 1500, 500, 6, "&Save Settings"),
            done,
            windows::MakeControl(ControlKind::CommandButton, "Command3", "", 3240, 2640, 1500, 500, 1, "&Unload Purgo"),
        };
        return f;
    }();
    return layout;
}

void Load() {
    forms::FormHandlers handlers;
    handlers.initialize = Form_Initialize;
    // The keys are the control names given in Layout, and Box looks controls up by the same
    // strings. The compiler can't check that they agree, so a rename must be made in all three
    // places.
    handlers.click = {
        {"Check1", Check1_Click},     {"Check2", Check2_Click},     {"Check3", Check3_Click},
        {"Check5", Check5_Click},     {"Command1", Command1_Click}, {"Command2", Command2_Click},
        {"Command3", Command3_Click}, {"Label1", Label1_Click},
    };
    // Form_Initialize runs during this call and reaches its boxes through form, so form has to
    // hold the new window's id before that handler starts.
    forms::Load(Layout(), std::move(handlers), form);
}

namespace {

forms::ControlId Box(const char* name) { return forms::Control(form, name); }

// A box reports a click when its value changes, so each of these writes the value back at once.
void Fill(const char* box, std::string_view key) { forms::SetValue(Box(box), preferences::ReadCheckBoxValue(key)); }

// Saves the box's present value under key. A refusal puts the stored value back in the box and
// then tells the user why.
void Store(const char* box, std::string_view key) {
    const std::string refused = preferences::WriteCheckBoxValue(key, forms::GetValue(Box(box)));
    if (refused.empty()) return;
    // The box goes back to what is stored; its click stores that again, and a refusal then is the same one.
    static bool restoring = false;
    // Reached with restoring set only from the click that SetValue raises below. Returning here
    // leaves the message to the outer call, so one refused change gives one message, not two.
    if (restoring) return;
    restoring = true;
    forms::SetValue(Box(box), preferences::ReadCheckBoxValue(key));
    restoring = false;
    forms::MsgBox("Purgo could not save the option \"" + std::string(key) + "\": " + refused + ".",
                  forms::MB_OK | forms::MB_ICONEXCLAMATION, "Purgo");
}

}  // namespace

void Form_Initialize() {
    Fill("Check1", preferences::kAuto);
    Fill("Check2", preferences::kKibbo);
    Fill("Check3", preferences::kSplash);
    Fill("Check5", preferences::kTray);
}

void Check1_Click() { Store("Check1", preferences::kAuto); }
void Check2_Click() { Store("Check2", preferences::kKibbo); }
void Check3_Click() { Store("Check3", preferences::kSplash); }

void Check5_Click() {
    // Store comes first because a refusal can change the box back. If a change from 0 to 1 is
    // refused, the box reads 0 again below and the icon stays shown.
    Store("Check5", preferences::kTray);
    if (forms::GetValue(Box("Check5")) == 0) {
        Form1::TrayIconShow();
    } else {
        Form1::TrayIconHide();
    }
}

void Command1_Click() {
    // Every box stores itself; the button is kept for those who look for it.
    forms::Beep();
}

// Nothing is saved here, since each box was stored when it was clicked.
void Command2_Click() { forms::Hide(form); }

void Command3_Click() {
    // The dialog is hidden before the question, so a No has to show it again; another answer goes
    // on to end the program.
    forms::Hide(form);
    const int answer =
        forms::MsgBox("Are you sure you want to unload Purgo?", forms::MB_YESNO | forms::MB_ICONQUESTION, "Purgo");
    if (answer == forms::IDNO) {
        forms::Show(form);
        return;
    }
    Form1::Goodbye();
}

void Label1_Click() {
    forms::Hide(form);
    Module1::OpenDocument(PURGO_HOME_PAGE);
}

}  // namespace Form3
