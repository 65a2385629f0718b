#pragma once
// What the user is told once when the desktop shows no tray icons at all. Internal to the freedesktop back end.

namespace freedesktop {

inline constexpr char kNoTraySummary[] = "Purgo has no icon on this desktop";
inline constexpr char kNoTrayBody[] =
    "This desktop shows no notification-area icons. To empty the Recycle Bin, right-click Purgo in the "
    "applications menu and choose \u201cEmpty the Recycle Bin\u201d. To open the options, start Purgo again.";

// Says so, once per process: as a desktop notification where a notification server is on the session bus, in a
// small window of its own otherwise. Never waits for the user.
void TellNoTray();

}  // namespace freedesktop
