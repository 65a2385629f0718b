#pragma once
// The splash window. It stays loaded (hidden) for the whole run: its picture box
// Picture1 owns the tray icon, and its unloading ends the program.

#include "platform/forms.h"

namespace Form1 {

extern forms::FormId form;

const forms::FormLayout& Layout();
// Loads the window with its handlers (Form_Initialize runs; the others are declared by their owners,
// app/form1_lifecycle.h and tray/dispatch.h) and listens for new taskbars.
void Load();

// Writes the build label.
void Form_Initialize();

// Adds the tray icon unless it is added already.
void TrayIconShow();
// Deletes the tray icon if it is added.
void TrayIconHide();
// Adds the icon again after the shell lost it with its taskbar, when it is meant to be shown.
void TrayIconRestore();

// Hides the splash and opens the product's web page.
void Picture2_Click();

}  // namespace Form1
