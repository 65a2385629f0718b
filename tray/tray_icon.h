#pragma once
// The program's one notification-area icon, kept in step with Module1::TrayIconShown.
// The icon belongs to a picture box: its window receives the icon's mouse actions and
// its picture is the icon's image.
#include "platform/forms.h"

namespace tray {

// Adds the icon owned by pictureBox unless it is added already; counts it added whatever the shell answers.
void ShowIcon(forms::ControlId pictureBox);
// Deletes the icon owned by pictureBox if it is added; counts it deleted whatever the shell answers.
void HideIcon(forms::ControlId pictureBox);
// Adds the icon again after the shell lost it with its taskbar, when it is meant to be shown.
void RestoreIcon(forms::ControlId pictureBox);

}  // namespace tray
