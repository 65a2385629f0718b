#pragma once
// The session's diagnostics for a bug report: the logging category "purgo.session" (which ways of learning of the
// session's end the program has, and each announcement it hears). Silent unless the logging rules turn it on
// (QT_LOGGING_RULES="purgo.session.debug=true").
#include <QLoggingCategory>

namespace qtforms {

Q_DECLARE_LOGGING_CATEGORY(SessionLog)

}  // namespace qtforms
