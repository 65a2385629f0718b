// Program start, the event pump, waits and the clock.

#include "platform/win32/windows_api.h"

#include <cmath>

#include "platform/forms.h"
#include "platform/win32/runtime_state.h"
#include "platform/win32/system_libraries.h"

namespace win32rt {

void DispatchOne(MSG& msg) {
    if (msg.message == WM_QUIT) forms::End();
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && FormOf(root) && IsDialogMessageA(root, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

}  // namespace win32rt

namespace forms {

using namespace win32rt;

int Run(int, char**, void (*startup)()) {
    // Before anything can load a library: from here on none comes from the program's own folder.
    RestrictLibrarySearchToSystemFolder();
    State().instance = GetModuleHandleA(nullptr);
    RegisterWindowClasses();
    CreateOwnerWindow();
    ClaimInstance();
    startup();
    for (;;) WaitForEvents(-1);
}

double Clock() {
    static const double ticksPerSecond = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerSecond;
}

void DoEvents() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchOne(msg);
}

void WaitForEvents(double maxSeconds) {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        const DWORD timeout = maxSeconds < 0 ? INFINITE : static_cast<DWORD>(std::ceil(maxSeconds * 1000.0));
        // Input that arrived before this call counts too, so nothing already queued is slept over.
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    DoEvents();
}

}  // namespace forms
