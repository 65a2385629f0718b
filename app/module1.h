#pragma once
// The program's plain procedures and its one program-wide flag.
#include <cstdint>
#include <string>

namespace Module1 {

// Whether the tray icon has been added and not deleted since: 0 false, -1 true.
// Only TrayIconShow and TrayIconHide write it; they and TrayIconRestore (which adds the
// icon again to a new taskbar) read it.
extern std::int16_t TrayIconShown;

// Start-up: loads the three windows, then either shows the splash window (first
// instance) or runs the options dialog alone until it is hidden (second instance).
void Main();
// Waits more than the given seconds of elapsed time while window events go on being handled.
void Pause(float seconds);
// Shows the notice window unless the preference says not to, then empties the bin.
void EmptyRecycleBin();
// Opens a document or web address with the shell's default handler; the result is ignored.
void OpenDocument(std::string document);

}  // namespace Module1
