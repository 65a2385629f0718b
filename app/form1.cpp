#include "app/form1.h"

#include <string>

#include "app/open_document.h"
#include "app/startup.h"
#include "emptying/empty_recycle_bin.h"
#include "platform/shell.h"
#include "preferences/preferences.h"
#include "purgo/build_config.h"
#include "tray/callback.h"
#include "tray/tray_icon.h"
#include "windows/form1.h"
#include "windows/form2.h"
#include "windows/form3.h"

namespace Form1 {
namespace {
constexpr float kSplashSeconds = 5.0f;
constexpr float kTrayIconDelaySeconds = 9.0f;
}  // namespace

void Load() {
    forms::FormHandlers handlers;
    handlers.initialize = Form_Initialize;
    handlers.activate = Form_Activate;
    handlers.unload = Form_Unload;
    handlers.click["Picture2"] = Picture2_Click;
    handlers.mouseMove["Picture1"] = Picture1_MouseMove;
    forms::Load(Layout(), std::move(handlers), form);
    shell::SetTaskbarCreatedHandler(TrayIconRestore);
}

// The label carries the version's revision; " GA (3/01)" is the fixed mark of the release it belongs to
// (general availability, dated 3/01), which a new revision does not change.
void Form_Initialize() {
    forms::SetCaption(forms::Control(form, "Label1"), "Build " + std::to_string(forms::Revision()) + " GA (3/01)");
}

void Form_Activate() {
    TrayIconShow();
    if (preferences::ReadNumber(preferences::kSplash) == 0) Module1::Pause(kSplashSeconds);
    forms::Hide(form);
    if (preferences::ReadNumber(preferences::kTray) != 1) return;
    Module1::Pause(kTrayIconDelaySeconds);
    // Read again: unticking "Hide system tray icon" during the wait keeps the icon.
    if (preferences::ReadNumber(preferences::kTray) == 1) TrayIconHide();
}

void Form_Unload(std::int16_t& /*Cancel*/) {
    // A second instance only lends its options dialog: at the session's end it ends as when the dialog closes,
    // without Goodbye, so the bin is emptied once, by the instance that owns the icon.
    if (forms::PrevInstance()) forms::End();
    Goodbye();
}

void Goodbye() {
    if (preferences::ReadTruth(preferences::kAuto)) Module1::EmptyRecycleBin();
    TrayIconHide();
    forms::End();
}

void Picture1_MouseMove(std::int16_t& /*Button*/, std::int16_t& /*Shift*/, float& X, float& /*Y*/) {
    X = X / forms::TwipsPerPixelX();
    switch (tray::MouseMessageOf(X)) {
        case shell::WM_LBUTTONDOWN:
            Module1::EmptyRecycleBin();
            forms::Hide(Form2::form);
            break;
        case shell::WM_RBUTTONDOWN:
            forms::Show(Form3::form);
            break;
        default:
            break;  // releases, double clicks, other buttons and real pointer moves mean nothing
    }
}

void Picture2_Click() {
    forms::Hide(form);
    Module1::OpenDocument(PURGO_HOME_PAGE);
}

// Picture1 owns the tray icon.
void TrayIconShow() { tray::ShowIcon(forms::Control(form, "Picture1")); }
void TrayIconHide() { tray::HideIcon(forms::Control(form, "Picture1")); }
void TrayIconRestore() { tray::RestoreIcon(forms::Control(form, "Picture1")); }

}  // namespace Form1
