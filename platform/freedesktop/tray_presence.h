#pragma once
// Whether the desktop has a tray for the icons now, of either kind. Internal to the freedesktop back end;
// user-interface thread only.

namespace freedesktop {

// Whether a StatusNotifierItem host is registered: what Qt asks, once per process, when it makes its first tray
// icon, to choose between a D-Bus item and an XEmbed window. Asked without starting the watcher if it is not
// running; false on any error or without a session bus.
bool StatusNotifierHostRegistered();
// Whether an XEmbed tray owns the tray selection of the display's screen; false without an X display.
bool XEmbedTrayOwned();
// Whether either kind of tray is there.
inline bool TrayPresent() { return StatusNotifierHostRegistered() || XEmbedTrayOwned(); }

}  // namespace freedesktop
