#pragma once
// The tray's diagnostics for a bug report: the logging category "purgo.tray" (the host's right-click route and
// why, StatusNotifierItem or XEmbed, new-taskbar notices and re-adds, no tray). Silent unless the logging rules
// turn it on (QT_LOGGING_RULES="purgo.tray.debug=true"). Internal to the freedesktop back end.
#include <QLoggingCategory>

namespace freedesktop {

Q_DECLARE_LOGGING_CATEGORY(TrayLog)

}  // namespace freedesktop
