#include "platform/freedesktop/tray_routes.h"

#include <array>

namespace freedesktop {
namespace {

struct HostRoute {
    std::string_view program;  // the executable's file name, or (ending in '/') a folder of its path
    RightClickRoute route;
};

// Each host as seen on the bus; a host that is not here gets MenuEntryOnly.
constexpr std::array kHosts{
    // KDE Plasma: kded5 owns the watcher; plasmashell calls ContextMenu for an item that offers no menu (Qt's
    // /NO_DBUSMENU), so the options open at once.
    HostRoute{"kded5", RightClickRoute::ContextMenu},
    HostRoute{"plasmashell", RightClickRoute::ContextMenu},
    // lxqt-panel 1.2 takes any menu path for a menu, /NO_DBUSMENU too, asks it to show at each right click and never
    // calls ContextMenu; an empty menu is never shown, so the dialog that its opening opens gets the keyboard.
    HostRoute{"lxqt-panel", RightClickRoute::MenuShown},
    // xfce4-panel 4.18 (its status tray in the panel or, by default, in a plugin process under xfce4/panel/) never
    // calls ContextMenu and shows a menu of its own for an item without one.
    HostRoute{"xfce4-panel", RightClickRoute::MenuEntryOnly},
    HostRoute{"/xfce4/panel/", RightClickRoute::MenuEntryOnly},
    // GNOME Shell's AppIndicator extension never calls ContextMenu; an item with a menu gets it on a right click and,
    // after the double-click time, on a left one too (only a double click calls Activate): both jobs go in the menu.
    HostRoute{"gnome-shell", RightClickRoute::MenuForBoth},
    // The libdbusmenu hosts make an empty menu of /NO_DBUSMENU and never call ContextMenu; their left click still
    // calls Activate: Cinnamon's xapp-sn-watcher, MATE's notification-area applet, waybar's tray.
    HostRoute{"xapp-sn-watcher", RightClickRoute::MenuEntryOnly},
    HostRoute{"notification-area-applet", RightClickRoute::MenuEntryOnly},
    HostRoute{"waybar", RightClickRoute::MenuEntryOnly},
};

std::string_view FileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Matches(const HostRoute& host, std::string_view program) {
    if (host.program.back() == '/') return program.find(host.program) != std::string_view::npos;
    return FileName(program) == host.program;
}

const HostRoute* Find(std::string_view program) {
    if (!program.empty())
        for (const HostRoute& host : kHosts)
            if (Matches(host, program)) return &host;
    return nullptr;
}

}  // namespace

RightClickRoute RouteForWatcher(std::string_view program) {
    const HostRoute* host = Find(program);
    return host != nullptr ? host->route : RightClickRoute::MenuEntryOnly;
}

std::string_view HostEntryFor(std::string_view program) {
    const HostRoute* host = Find(program);
    return host != nullptr ? host->program : std::string_view{};
}

std::string_view RouteName(RightClickRoute route) {
    switch (route) {
        case RightClickRoute::ContextMenu:
            return "ContextMenu";
        case RightClickRoute::MenuShown:
            return "MenuShown";
        case RightClickRoute::MenuEntryOnly:
            return "MenuEntryOnly";
        case RightClickRoute::MenuForBoth:
            return "MenuForBoth";
    }
    return "";
}

std::vector<MenuEntry> MenuEntriesFor(RightClickRoute route) {
    switch (route) {
        case RightClickRoute::ContextMenu:
        case RightClickRoute::MenuShown:
            return {};
        case RightClickRoute::MenuEntryOnly:
            return {MenuEntry::Options};
        case RightClickRoute::MenuForBoth:
            return {MenuEntry::Empty, MenuEntry::Options};
    }
    return {};
}

}  // namespace freedesktop
