#include "platform/qt/session_log.h"

namespace qtforms {

// Warnings and worse only by default, and the category logs none: silent until the rules enable its debug lines.
Q_LOGGING_CATEGORY(SessionLog, "purgo.session", QtWarningMsg)

}  // namespace qtforms
