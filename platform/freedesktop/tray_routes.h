#pragma once
// How a right click on a StatusNotifierItem reaches the program on each host, and which menu the item carries
// there. No toolkit types, so the table can be checked alone.
#include <string_view>
#include <vector>

namespace freedesktop {

// How a host lets a right click on an item reach the item.
enum class RightClickRoute {
    ContextMenu,    // the host calls the item's ContextMenu when the item offers no menu (the protocol's way)
    MenuShown,      // the host always shows the item's D-Bus menu, asking for it at each right click
    MenuEntryOnly,  // the host shows the item's D-Bus menu and acts only on a chosen entry
    MenuForBoth,    // as MenuEntryOnly, and a menu takes the host's left click over too
};

// What an entry of the item's menu does: what a left press on the icon does, or a right press.
enum class MenuEntry { Empty, Options };

// The caption of the entry that empties; the one that opens the options carries the options dialog's caption.
inline constexpr char kEmptyEntryCaption[] = "Empty the Recycle Bin";

// The route of the host whose program (the path of its executable, "" when it cannot be told) owns the session's
// StatusNotifierWatcher. A host not known to call ContextMenu gets MenuEntryOnly, which serves every host that
// shows menus.
RightClickRoute RouteForWatcher(std::string_view program);
// The entry of the host table that program matches (a file name such as "kded5", or a folder such as
// "/xfce4/panel/"); "" for a host the table does not know, which gets the route of the unknown.
std::string_view HostEntryFor(std::string_view program);
// The route's name as this header spells it ("ContextMenu"), for the diagnostics.
std::string_view RouteName(RightClickRoute route);

// The entries of the item's menu on a route, in order: none where the item carries no menu (ContextMenu) or an
// empty one whose opening is the right click (MenuShown).
std::vector<MenuEntry> MenuEntriesFor(RightClickRoute route);

}  // namespace freedesktop
