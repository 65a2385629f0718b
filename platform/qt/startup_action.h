#pragma once
// A start that asks for a desktop action (the command line's --empty-trash) rather than for the program.

#include <QStringList>

namespace qtforms {

// Notes the action the command line asks for (qtforms::StartupAction); false when it asks for none.
bool TakeStartupAction(const QStringList& arguments);
// Asks the running program, over the session bus, to carry out the noted action; false (with the reason on the
// error output) when it could not be asked.
bool HandStartupActionToRunningCopy();

}  // namespace qtforms
