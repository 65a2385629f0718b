/* A stand-in for a running program that will not close for an installer: a top-level window of the
   program's owner class that answers no to WM_QUERYENDSESSION and stays. Prints "ready" once the
   window exists, then runs until it is killed. */
#include <windows.h>
#include <stdio.h>

static LRESULT CALLBACK refuse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return FALSE;
    if (message == WM_ENDSESSION || message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

int main(void) {
    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = refuse;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.lpszClassName = L"PurgoOwner";
    if (!RegisterClassW(&windowClass)) return 1;
    if (!CreateWindowW(L"PurgoOwner", L"", WS_POPUP, 0, 0, 0, 0, NULL, NULL, windowClass.hInstance, NULL)) return 1;
    printf("ready\n");
    fflush(stdout);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
