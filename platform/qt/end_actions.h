#pragma once
// What the run time does at the very end of the process, after the program's last handler and before the exit.

namespace qtforms {

// Runs the actions registered with AtEnd (forms_for_shell.h); called only on the way out.
void RunEndActions();

}  // namespace qtforms
