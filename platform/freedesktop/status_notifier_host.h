#pragma once
// Which StatusNotifierItem host shows the tray icons, as far as it changes how a right click reaches an item.
// Internal to the freedesktop back end.
#include "platform/freedesktop/tray_routes.h"

namespace freedesktop {

// Returns the route of the host whose status tray owns the session's StatusNotifierWatcher (RouteForWatcher of its
// program; of "" when there is no watcher or its process cannot be told).
RightClickRoute HostRightClickRoute();

}  // namespace freedesktop
