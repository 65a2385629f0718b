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
// Whether the X window sits directly on the root window of its screen, as an XEmbed icon does that no tray has
// taken in (a tray reparents the icons it holds); false for any other window, a failed query or no X display.
bool OnRootWindow(unsigned long window);
// Asks the XEmbed tray that owns the selection now to take the window in (SYSTEM_TRAY_REQUEST_DOCK); false without
// such a tray or an X display. Whether it did shows later, by OnRootWindow.
bool RequestDock(unsigned long window);
// Whether either kind of tray is there.
inline bool TrayPresent() { return StatusNotifierHostRegistered() || XEmbedTrayOwned(); }

}  // namespace freedesktop
