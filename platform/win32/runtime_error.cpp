#include "platform/win32/windows_api.h"

#include "platform/win32/runtime_error.h"
#include "platform/win32/runtime_state.h"

#include <string>

namespace win32rt {

void RaiseRunTimeError(int number, std::string_view text) {
    const std::string message = "Run-time error '" + std::to_string(number) + "':\n\n" + std::string(text);
    // The icon goes first: the program is ending, and no press on it may run the program's code under the box.
    DeleteAddedIcons();
    // Windows shown before the error stay under the box; one that cannot be made is not tried again.
    static bool raised = false;
    if (!raised) {
        raised = true;
        ShowPendingWindows();
    }
    MessageBoxA(nullptr, message.c_str(), "Purgo", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    // The number doubles as the exit status so a script can tell what went wrong.
    ExitProcess(static_cast<UINT>(number));
}

void RaiseSystemCallFailure(std::string_view call) {
    const DWORD code = GetLastError();
    RaiseRunTimeError(kInvalidProcedureCall, "Invalid procedure call or argument (" + std::string(call) +
                                                 " failed, system error " + std::to_string(code) + ")");
}

}  // namespace win32rt
