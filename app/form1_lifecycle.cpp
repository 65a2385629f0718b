#include "app/form1_lifecycle.h"

#include "app/preferences.h"
#include "app/startup.h"
#include "emptying/empty_recycle_bin.h"
#include "windows/form1.h"

namespace Form1 {
namespace {
constexpr float kSplashSeconds = 5.0f;
constexpr float kTrayIconDelaySeconds = 9.0f;
}  // namespace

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

}  // namespace Form1
