#include "platform/win32/windows_api.h"

#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"

#include <string>

namespace win32rt {
namespace {
int g_raised = 0;  // the number of the run-time error raised, 0 while none is
}  // namespace

bool RunTimeErrorRaised() { return g_raised != 0; }

void EndUnderRunTimeError() {
    DeleteAddedIcons();
    // The number doubles as the exit status so a script can tell what went wrong.
    ExitProcess(static_cast<UINT>(g_raised));
}

void RaiseRunTimeError(int number, std::string_view text) {
    // A second error while the first one's box is up comes from the run time's own work under the box (no handler
    // of the program runs then): the first error ends the program, without a second box over it.
    static bool showingWindows = false;
    if (g_raised && !showingWindows) EndUnderRunTimeError();
    const bool first = !g_raised;
    g_raised = number;
    const std::string message = "Run-time error '" + std::to_string(number) + "':\n\n" + std::string(text);
    // The icon goes first: the program is ending, and no press on it may reach the program under the box.
    DeleteAddedIcons();
    // Windows shown before the error stay under the box; one that cannot be made is not tried again, its own error
    // box is shown instead.
    if (first) {
        showingWindows = true;
        ShowPendingWindows();
        showingWindows = false;
    }
    showingWindows = false;
    MessageBoxA(nullptr, message.c_str(), "Purgo", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    EndUnderRunTimeError();
}

void RaiseSystemCallFailure(std::string_view call) {
    const DWORD code = GetLastError();
    RaiseRunTimeError(kInvalidProcedureCall, "Invalid procedure call or argument (" + std::string(call) +
                                                 " failed, system error " + std::to_string(code) + ")");
}

}  // namespace win32rt
