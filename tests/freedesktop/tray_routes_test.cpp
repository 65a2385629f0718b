#include "platform/freedesktop/tray_routes.h"

#include <gtest/gtest.h>

namespace {

using freedesktop::RightClickRoute;

TEST(TrayRoutes, EachWatcherProgramGivesItsHostsRoute) {
    struct Case {
        const char* program;
        RightClickRoute route;
        const char* entry;  // the host table's entry that says so ("": a host it does not know)
    };
    const Case cases[] = {
        {"/usr/bin/kded5", RightClickRoute::ContextMenu, "kded5"},
        {"/usr/bin/plasmashell", RightClickRoute::ContextMenu, "plasmashell"},
        {"/usr/bin/lxqt-panel", RightClickRoute::MenuShown, "lxqt-panel"},
        {"/usr/bin/xfce4-panel", RightClickRoute::MenuEntryOnly, "xfce4-panel"},
        {"/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0", RightClickRoute::MenuEntryOnly, "/xfce4/panel/"},
        {"/usr/bin/gnome-shell", RightClickRoute::MenuForBoth, "gnome-shell"},
        {"/usr/libexec/xapps/sn-watcher/xapp-sn-watcher", RightClickRoute::MenuEntryOnly, "xapp-sn-watcher"},
        {"/usr/lib/mate-panel/notification-area-applet", RightClickRoute::MenuEntryOnly, "notification-area-applet"},
        {"/usr/bin/waybar", RightClickRoute::MenuEntryOnly, "waybar"},
        // Not known to call ContextMenu: a real menu, whose entry opens the options.
        {"/usr/bin/some-other-panel", RightClickRoute::MenuEntryOnly, ""},
        {"", RightClickRoute::MenuEntryOnly, ""},
        // A file name is matched whole, not as a part of another.
        {"/opt/bin/kded5-helper", RightClickRoute::MenuEntryOnly, ""},
        {"/home/kded5/bin/panel", RightClickRoute::MenuEntryOnly, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(freedesktop::RouteForWatcher(c.program), c.route) << c.program;
        EXPECT_EQ(freedesktop::HostEntryFor(c.program), c.entry) << c.program;
    }
}

}  // namespace
