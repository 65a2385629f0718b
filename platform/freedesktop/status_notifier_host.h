#pragma once
// Which StatusNotifierItem host shows the tray icons, as far as it changes how a right click reaches an item.
// Internal to the freedesktop back end.

namespace freedesktop {

// How a host lets a right click on an item reach the item.
enum class RightClickRoute {
    ContextMenu,    // the host calls the item's ContextMenu when the item offers no menu (the protocol's way)
    MenuShown,      // the host always shows the item's D-Bus menu, asking for it at each right click
    MenuEntryOnly,  // the host shows the item's D-Bus menu and acts only on a chosen entry
};

// Returns the route of the host whose status tray owns the session's StatusNotifierWatcher; ContextMenu
// when there is no watcher, its process cannot be told, or it is a host not known to differ.
RightClickRoute HostRightClickRoute();

}  // namespace freedesktop
