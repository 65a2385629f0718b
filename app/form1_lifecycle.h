#pragma once
// The splash window's life: what it does when shown and when unloaded, and the program's end.
#include <cstdint>

namespace Form1 {

// Adds the tray icon, keeps the splash up unless told not to, hides it, and removes the icon later when asked to.
void Form_Activate();
// Hands over to Goodbye; the unload is never refused.
void Form_Unload(std::int16_t& Cancel);
// Empties the bin when the preference asks for it, deletes the tray icon and ends the program.
[[noreturn]] void Goodbye();

}  // namespace Form1
