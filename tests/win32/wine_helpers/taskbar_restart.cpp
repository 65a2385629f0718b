// What a restarted Windows shell means to a program, made under Wine, whose shell cannot be restarted without
// cutting every program off the desktop (Wine's desktop window belongs to its shell process) and which
// never broadcasts TaskbarCreated.
//   taskbar_restart forget     the tray forgets every icon (ids 0 to 15 of every window), as a new shell knows none
//   taskbar_restart announce   broadcasts TaskbarCreated, as a new shell does once its tray is up
// Exit status: 0 done, 1 no tray window, 2 the broadcast failed, 3 bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace {

BOOL CALLBACK ForgetIcons(HWND window, LPARAM) {
    for (UINT id = 0; id < 16; ++id) {
        NOTIFYICONDATAA icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uID = id;
        Shell_NotifyIconA(NIM_DELETE, &icon);
    }
    return TRUE;
}

BOOL CALLBACK ForgetIconsOfTree(HWND window, LPARAM) {
    ForgetIcons(window, 0);
    EnumChildWindows(window, ForgetIcons, 0);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 3;
    if (!FindWindowA("Shell_TrayWnd", nullptr)) return 1;
    if (std::strcmp(argv[1], "forget") == 0) {
        EnumWindows(ForgetIconsOfTree, 0);
        return 0;
    }
    if (std::strcmp(argv[1], "announce") == 0) {
        const UINT message = RegisterWindowMessageA("TaskbarCreated");
        return message != 0 && SendNotifyMessageA(HWND_BROADCAST, message, 0, 0) ? 0 : 2;
    }
    return 3;
}
