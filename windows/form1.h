#pragma once
// The splash window. It stays loaded (hidden) for the whole run: its picture box
// Picture1 owns the tray icon, and its unloading ends the program.
#include <cstdint>

#include "platform/forms.h"

namespace Form1 {

extern forms::FormId form;

const forms::FormLayout& Layout();
// Loads the window with its handlers (Form_Initialize runs) and listens for new taskbars.
void Load();

// Writes the build label.
void Form_Initialize();
// Adds the tray icon, keeps the splash up unless told not to, hides it, and removes the icon later when asked to.
void Form_Activate();
// Hands over to Goodbye; the unload is never refused.
void Form_Unload(std::int16_t& Cancel);
// Empties the bin when the preference asks for it, deletes the tray icon and ends the program.
[[noreturn]] void Goodbye();

// Adds the tray icon unless it is added already.
void TrayIconShow();
// Deletes the tray icon if it is added.
void TrayIconHide();
// Adds the icon again after the shell lost it with its taskbar, when it is meant to be shown.
void TrayIconRestore();
// Receives the tray icon's mouse actions: left press empties the bin, right press opens the options.
void Picture1_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);

// Hides the splash and opens the product's web page.
void Picture2_Click();

}  // namespace Form1
