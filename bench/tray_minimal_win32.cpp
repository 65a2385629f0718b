// purgo_bench_tray_minimal (Windows): the reference tray program the Windows program is measured
// against. A window class, one hidden window, one Shell_NotifyIconA(NIM_ADD) and a message loop.
#include <windows.h>
#include <shellapi.h>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // Queues WM_QUIT, which makes GetMessageA return 0 and so ends the loop in WinMain.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "PurgoBenchTrayMinimal";
    if (RegisterClassA(&windowClass) == 0) return 1;
    // Created without WS_VISIBLE and never shown; it exists because the icon needs a window to own
    // it and receive its messages.
    HWND owner =
        CreateWindowExA(0, windowClass.lpszClassName, "tray", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (owner == nullptr) return 1;

    NOTIFYICONDATAA icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = owner;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    // WindowProc has no case for this message, so mouse events on the icon fall through to
    // DefWindowProcA.
    icon.uCallbackMessage = WM_APP;
    icon.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    lstrcpynA(icon.szTip, "tray", sizeof icon.szTip);
    if (!Shell_NotifyIconA(NIM_ADD, &icon)) return 1;

    MSG message;
    // GetMessageA returns -1 on error, so a plain truth test would keep looping on a message that
    // was never filled in.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Shell_NotifyIconA(NIM_DELETE, &icon);
    return 0;
}
