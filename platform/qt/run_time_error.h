#pragma once
// The run time's standard error: a message box naming what failed, then the program ends.
#include <string_view>

namespace qtforms {

// Shows "Run-time error" with what went wrong (on stderr too), then ends the process with status 1; never returns.
[[noreturn]] void RaiseRunTimeError(std::string_view what);

}  // namespace qtforms
