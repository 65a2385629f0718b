/* A stand-in for shell32.dll, put in the Wine prefix's system folder for one case, so the program binds its three
   shell functions to this library. What it does is written, one line per event, to the file named by
   PURGO_STAND_IN_LOG:
     Shell_NotifyIconA   "add refused" for the first PURGO_STAND_IN_REFUSED_ADDS adds (returns FALSE), then "add";
                         "delete" for a delete; "modify", or "modify refused" while no icon is added
     SHEmptyRecycleBinA  "empty begins", then handles the thread's messages, as the shell's progress window does,
                         until the event named PurgoStandInRelease is set; then "empty ends"
     ShellExecuteA       "open"
   Built with WITHOUT_EMPTYING it has no SHEmptyRecycleBinA, as a shell32 that lacks the entry. */
#define WIN32_LEAN_AND_MEAN /* keeps the real shell's declarations out */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void record(const char* line) {
    char path[MAX_PATH];
    if (!GetEnvironmentVariableA("PURGO_STAND_IN_LOG", path, sizeof path)) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
}

enum { kAdd = 0, kModify = 1, kDelete = 2 }; /* NIM_ADD, NIM_MODIFY, NIM_DELETE */

static LONG g_adds = 0;
static BOOL g_added = FALSE;

__declspec(dllexport) BOOL WINAPI Shell_NotifyIconA(DWORD message, void* data) {
    (void)data;
    if (message == kDelete) {
        record("delete");
        g_added = FALSE;
        return TRUE;
    }
    if (message == kModify) {
        record(g_added ? "modify" : "modify refused");
        return g_added;
    }
    if (message != kAdd) return TRUE;
    char refused[16] = "0";
    GetEnvironmentVariableA("PURGO_STAND_IN_REFUSED_ADDS", refused, sizeof refused);
    if (InterlockedIncrement(&g_adds) <= atol(refused)) {
        record("add refused");
        return FALSE;
    }
    record("add");
    g_added = TRUE;
    return TRUE;
}

#ifndef WITHOUT_EMPTYING
__declspec(dllexport) HRESULT WINAPI SHEmptyRecycleBinA(HWND owner, LPCSTR root, DWORD flags) {
    (void)owner;
    (void)root;
    (void)flags;
    record("empty begins");
    HANDLE release = CreateEventA(NULL, TRUE, FALSE, "PurgoStandInRelease");
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(release);
    record("empty ends");
    return S_OK;
}
#endif

__declspec(dllexport) HINSTANCE WINAPI
    ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
    (void)owner;
    (void)verb;
    (void)file;
    (void)parameters;
    (void)directory;
    (void)show;
    record("open");
    return (HINSTANCE)42;
}
