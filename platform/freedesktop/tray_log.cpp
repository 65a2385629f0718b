#include "platform/freedesktop/tray_log.h"

namespace freedesktop {

// Warnings and worse only by default, and the category logs none: silent until the rules enable its debug lines.
Q_LOGGING_CATEGORY(TrayLog, "purgo.tray", QtWarningMsg)

}  // namespace freedesktop
