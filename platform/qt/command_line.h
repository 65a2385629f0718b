#pragma once
// What the program does before the toolkit starts: "--version" and "--help" (which need no display), and a plain
// word when there is no graphical session, in place of the toolkit's abort with advice that does not apply.
#include <optional>
#include <string>

namespace qtforms {

// The exit status when the program should end before the toolkit starts (having printed what it has to say), or
// nothing when it should start; arguments other than "--version" and "--help" are ignored.
std::optional<int> BeforeToolkit(int argc, char** argv);

// The sentence that says which variable a graphical session would have set, or nothing when the display the
// toolkit will use is named (or a platform without one is chosen through QT_QPA_PLATFORM).
std::optional<std::string> MissingDisplay();

}  // namespace qtforms
