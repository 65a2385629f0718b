#include "platform/freedesktop/tray_routes.h"

#include <gtest/gtest.h>

namespace {

using freedesktop::RightClickRoute;

TEST(TrayRoutes, EachWatcherProgramGivesItsHostsRoute) {
    struct Case {
        const char* program;
        RightClickRoute route;
    };
    const Case cases[] = {
        {"/usr/bin/kded5", RightClickRoute::ContextMenu},
        {"/usr/bin/plasmashell", RightClickRoute::ContextMenu},
        {"/usr/bin/lxqt-panel", RightClickRoute::MenuShown},
        {"/usr/bin/xfce4-panel", RightClickRoute::MenuEntryOnly},
        {"/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0", RightClickRoute::MenuEntryOnly},
        {"/usr/bin/gnome-shell", RightClickRoute::MenuForBoth},
        {"/usr/libexec/xapps/sn-watcher/xapp-sn-watcher", RightClickRoute::MenuEntryOnly},
        {"/usr/lib/mate-panel/notification-area-applet", RightClickRoute::MenuEntryOnly},
        {"/usr/bin/waybar", RightClickRoute::MenuEntryOnly},
        // Not known to call ContextMenu: a real menu, whose entry opens the options.
        {"/usr/bin/some-other-panel", RightClickRoute::MenuEntryOnly},
        {"", RightClickRoute::MenuEntryOnly},
        // A file name is matched whole, not as a part of another.
        {"/opt/bin/kded5-helper", RightClickRoute::MenuEntryOnly},
        {"/home/kded5/bin/panel", RightClickRoute::MenuEntryOnly},
    };
    for (const auto& c : cases) EXPECT_EQ(freedesktop::RouteForWatcher(c.program), c.route) << c.program;
}

}  // namespace
