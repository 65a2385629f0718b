#pragma once
// What the run time does at the very end of the process, after the program's last handler and before the exit.
#include <functional>

namespace qtforms {

// Registers an action run by End and by the run-time error just before the process ends; actions run once, in order.
void AtEnd(std::function<void()> action);
// Runs the registered actions; called only on the way out.
void RunEndActions();

}  // namespace qtforms
