#pragma once
// The program's one notification-area icon, kept in step with Module1::TrayIconShown.
// The icon belongs to a picture box: its window receives the icon's mouse actions and
// its picture is the icon's image.
#include <cstdint>

#include "platform/forms.h"

namespace Module1 {

// The program's one program-wide flag: whether the tray icon has been added and not deleted since,
// 0 false, -1 true. Only ShowIcon and HideIcon write it; they and RestoreIcon read it.
extern std::int16_t TrayIconShown;

}  // namespace Module1

namespace tray {

// Adds the icon owned by pictureBox unless it is added already; counts it added whatever the shell answers.
void ShowIcon(forms::ControlId pictureBox);
// Deletes the icon owned by pictureBox if it is added; counts it deleted whatever the shell answers.
void HideIcon(forms::ControlId pictureBox);
// Adds the icon again after the shell lost it with its taskbar, when it is meant to be shown.
void RestoreIcon(forms::ControlId pictureBox);

}  // namespace tray
