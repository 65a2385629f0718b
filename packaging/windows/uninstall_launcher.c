/* The uninstall.exe of an install: runs the uninstaller it carries and ends with the uninstaller's status.

   An NSIS uninstaller started without "_?=" copies itself to the temporary folder, starts that copy and ends at
   once with status 0, so whoever ran it (Apps & features, a deployment tool, a script) never learns how the
   uninstall went. This program waits instead: it writes the uninstaller it carries (resource 1) to a folder of its
   own under the temporary folder, runs it there on this program's folder ("_?=") with this program's options,
   waits for it and ends with its status.

   This program's own file is in use while it waits, and the uninstaller removes it with the folder: so it first
   moves itself out of the folder (a running program's file can be renamed on its volume) and moves back when the
   uninstall did not succeed, which leaves the install whole. Where the temporary folder is on another volume, it
   stays where it is, and a copy of it removes it and the emptied folder once this process has ended.

   Usage: uninstall.exe [options of the uninstaller]   (a "_?=" the caller adds is dropped: the folder is this one's)
          uninstall.exe /PURGO-FINISH PROCESS-ID FILE   (the copy: waits for the process, then removes FILE and its
                                                         folder when empty) */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#define UNINSTALLER_RESOURCE 1
#define STATUS_FAILED 2 /* the uninstaller could not be run: nothing was changed */

/* Writes the resource to path; nonzero on success. */
static int write_uninstaller(const wchar_t* path) {
    HRSRC resource = FindResourceW(NULL, MAKEINTRESOURCEW(UNINSTALLER_RESOURCE), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = resource ? LoadResource(NULL, resource) : NULL;
    const void* bytes = loaded ? LockResource(loaded) : NULL;
    const DWORD size = resource ? SizeofResource(NULL, resource) : 0;
    if (!bytes || size == 0) return 0;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, size, &written, NULL) && written == size;
    return CloseHandle(file) && ok;
}

/* The options after the program's name on the command line, without a trailing "_?=...". */
static const wchar_t* options(wchar_t* commandLine) {
    wchar_t* p = commandLine;
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    wchar_t* folder = wcsstr(p, L"_?=");
    if (folder) {
        while (folder > p && (folder[-1] == L' ' || folder[-1] == L'\t')) --folder;
        *folder = 0;
    }
    return p;
}

/* The copy's work: "PROCESS-ID "FILE"" once that process has ended. */
static int finish(const wchar_t* arguments) {
    wchar_t* end = NULL;
    const DWORD processId = (DWORD)wcstoul(arguments, &end, 10);
    while (*end == L' ') ++end;
    wchar_t file[MAX_PATH];
    lstrcpynW(file, *end == L'"' ? end + 1 : end, MAX_PATH);
    wchar_t* quote = wcschr(file, L'"');
    if (quote) *quote = 0;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process) {
        WaitForSingleObject(process, 120000);
        CloseHandle(process);
    }
    for (int attempt = 0; attempt < 50 && !DeleteFileW(file) && GetLastError() != ERROR_FILE_NOT_FOUND; ++attempt)
        Sleep(100);
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, file, MAX_PATH);
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (slash) {
        *slash = 0;
        RemoveDirectoryW(folder); /* only an empty folder goes */
    }
    return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    static const wchar_t finishOption[] = L"/PURGO-FINISH ";
    const wchar_t* given = options(GetCommandLineW());
    if (wcsncmp(given, finishOption, wcslen(finishOption)) == 0) return finish(given + wcslen(finishOption));

    wchar_t self[MAX_PATH], folder[MAX_PATH], work[MAX_PATH], uninstaller[MAX_PATH], moved[MAX_PATH];
    const DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return STATUS_FAILED;
    lstrcpyW(folder, self);
    wchar_t* slash = wcsrchr(folder, L'\\');
    if (!slash) return STATUS_FAILED;
    *slash = 0;
    /* The uninstaller compares the folder with the one the install recorded: the long form, as that one is, even when
       the caller started this program through a short (8.3) path. */
    wchar_t longFolder[MAX_PATH];
    const DWORD longLength = GetLongPathNameW(folder, longFolder, MAX_PATH);
    if (longLength > 0 && longLength < MAX_PATH) lstrcpyW(folder, longFolder);

    wchar_t temp[MAX_PATH];
    const DWORD tempLength = GetTempPathW(MAX_PATH, temp);
    if (tempLength == 0 || tempLength >= MAX_PATH) return STATUS_FAILED;
    int made = 0;
    for (unsigned attempt = 0; attempt < 100 && !made; ++attempt) {
        _snwprintf(work, MAX_PATH, L"%lsPurgo-uninstall-%lu-%u", temp, GetCurrentProcessId(), attempt);
        work[MAX_PATH - 1] = 0;
        made = CreateDirectoryW(work, NULL);
    }
    if (!made) return STATUS_FAILED;
    _snwprintf(uninstaller, MAX_PATH, L"%ls\\uninstall.exe", work);
    _snwprintf(moved, MAX_PATH, L"%ls\\launcher.exe", work);
    uninstaller[MAX_PATH - 1] = moved[MAX_PATH - 1] = 0;
    if (!write_uninstaller(uninstaller)) {
        RemoveDirectoryW(work);
        return STATUS_FAILED;
    }

    static wchar_t command[32768];
    _snwprintf(command, sizeof command / sizeof command[0], L"\"%ls\" %ls _?=%ls", uninstaller, given, folder);
    command[sizeof command / sizeof command[0] - 1] = 0;

    const BOOL outOfTheFolder = MoveFileExW(self, moved, 0);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    DWORD status = STATUS_FAILED;
    /* Neither process may hold the folder as its current one: it could not be removed. */
    SetCurrentDirectoryW(work);
    if (CreateProcessW(uninstaller, command, NULL, NULL, FALSE, 0, NULL, work, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, &status)) status = STATUS_FAILED;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    DeleteFileW(uninstaller);
    if (outOfTheFolder) {
        /* Not uninstalled: back in place, so the install stays whole. Uninstalled: this file stays in the temporary
           folder, as the copies NSIS makes do. */
        if (status != 0) MoveFileExW(moved, self, 0);
    } else if (status == 0) {
        /* Still in the folder: a copy removes this file and the folder once this process has ended. */
        if (CopyFileW(self, moved, FALSE)) {
            _snwprintf(command, sizeof command / sizeof command[0], L"\"%ls\" /PURGO-FINISH %lu \"%ls\"", moved,
                       GetCurrentProcessId(), self);
            command[sizeof command / sizeof command[0] - 1] = 0;
            if (CreateProcessW(moved, command, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, work, &startup, &process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
    }
    SetCurrentDirectoryW(temp);
    RemoveDirectoryW(work); /* when nothing stays in it */
    return (int)status;
}
