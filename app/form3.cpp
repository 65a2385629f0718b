#include "app/form3.h"

#include <string>

#include "app/form1.h"
#include "app/open_document.h"
#include "preferences/preferences.h"
#include "purgo/build_config.h"
#include "windows/form3.h"

namespace Form3 {
namespace {

forms::ControlId Box(const Option& option) { return forms::Control(form, option.box); }

// The click handler every option's box has: it stores the box's value as its preference.
void Store(const Option& option) {
    const std::string refused = preferences::WriteCheckBoxValue(option.key, forms::GetValue(Box(option)));
    if (refused.empty()) return;
    // The box goes back to what is stored; its click stores that again, and a refusal then is the same one.
    static bool restoring = false;
    if (restoring) return;
    restoring = true;
    forms::SetValue(Box(option), preferences::ReadCheckBoxValue(option.key));
    restoring = false;
    forms::MsgBox("Purgo could not save the option \"" + std::string(option.key) + "\": " + refused + ".",
                  forms::MB_OK | forms::MB_ICONEXCLAMATION, "Purgo");
}

}  // namespace

void Load() {
    forms::FormHandlers handlers;
    handlers.initialize = Form_Initialize;
    for (const Option& option : kOptions) handlers.click[std::string(option.box)] = [&option] { Store(option); };
    handlers.click["Check5"] = Check5_Click;  // stores its option, then acts on the icon
    handlers.click["Command1"] = Command1_Click;
    handlers.click["Command2"] = Command2_Click;
    handlers.click["Command3"] = Command3_Click;
    handlers.click["Label1"] = Label1_Click;
    forms::Load(Layout(), std::move(handlers), form);
}

// A box reports a click when its value changes, so each one's handler writes the value back at once.
void Form_Initialize() {
    for (const Option& option : kOptions) forms::SetValue(Box(option), preferences::ReadCheckBoxValue(option.key));
}

void Check5_Click() {
    constexpr const Option& tray = OptionOf("Check5");
    Store(tray);
    if (forms::GetValue(Box(tray)) == 0) {
        Form1::TrayIconShow();
    } else {
        Form1::TrayIconHide();
    }
}

void Command1_Click() {
    // Every box stores itself; the button is kept for those who look for it.
    forms::Beep();
}

void Command2_Click() { forms::Hide(form); }

void Command3_Click() {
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
