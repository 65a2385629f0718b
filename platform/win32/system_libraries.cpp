// Loading system libraries by full knowledge of where they live, never by the default search.
#include "platform/win32/system_libraries.h"

#include <string>

#include "platform/win32/run_time_error.h"

namespace win32rt {

void RestrictLibrarySearchToSystemFolder() {
    using SetDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    // Bound by name: Windows 7 has it only with an update, and the program must still start there.
    const auto setDefault = SystemFunctionAs<SetDirectoriesFunction>("kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const char* name) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A system without the search flags refuses them as an invalid parameter: name the system folder in full instead.
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const std::string path = std::string(folder, length) + "\\" + name;
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemFunction(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module) module = LoadSystemLibrary(library);
    return module ? GetProcAddress(module, name) : nullptr;
}

void InitCommonControlsFromSystem() {
    static bool done = false;
    if (done) return;
    done = true;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = SystemFunctionAs<InitFunction>("comctl32.dll", "InitCommonControlsEx");
    if (!init) RaiseRunTimeError(kFileNotFound, "File not found: comctl32.dll");
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    init(&controls);
}

}  // namespace win32rt
