/* A library planted beside the program under a system library's name. Loading it leaves a marker file,
   <PURGO_MARKER_DIR>\<PLANTED_NAME>.loaded, so a test sees that the program's process took it. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("PURGO_MARKER_DIR", path, MAX_PATH - 32);
    if (length == 0 || length >= MAX_PATH - 32) return TRUE;
    lstrcatA(path, "\\" PLANTED_NAME ".loaded");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}
