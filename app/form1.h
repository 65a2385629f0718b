#pragma once
// The splash window's handlers and its loading: the start's splash, the tray icon that its picture box
// Picture1 owns and whose mouse actions it receives, the web page, and the program's end.
#include <cstdint>

namespace Form1 {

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

// Receives the tray icon's mouse actions: left press empties the bin, right press opens the options.
void Picture1_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
// Hides the splash and opens the product's web page.
void Picture2_Click();

// Adds the tray icon unless it is added already.
void TrayIconShow();
// Deletes the tray icon if it is added.
void TrayIconHide();
// Adds the icon again after the shell lost it with its taskbar, when it is meant to be shown.
void TrayIconRestore();

}  // namespace Form1
