#pragma once
// The program's one program-wide flag.
#include <cstdint>

namespace Module1 {

// Whether the tray icon has been added and not deleted since: 0 false, -1 true.
// Only the tray icon's Show and Hide (tray/tray_icon.h) write it; they and its Restore
// (which adds the icon again to a new taskbar) read it.
extern std::int16_t TrayIconShown;

}  // namespace Module1
