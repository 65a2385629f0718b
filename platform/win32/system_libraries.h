#pragma once
// System libraries and newer system functions, loaded from the system folder only and bound by name,
// so that no library planted beside the program is ever loaded and older systems still start it.

#include "platform/win32/windows_api.h"

namespace win32rt {

// Restricts every later library search of the process to the system folder; does nothing where the system lacks it.
void RestrictLibrarySearchToSystemFolder();
// Loads a system library from the system folder (never the program's own); returns nullptr when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name);
// Returns the address of a function of an already loaded or system library by name, or nullptr when absent.
FARPROC SystemFunction(const char* library, const char* name);

template <typename Function>
Function SystemFunctionAs(const char* library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(SystemFunction(library, name)));
}

// Loads comctl32 from the system folder and registers its window classes, once; failure raises the run-time error.
void InitCommonControlsFromSystem();

}  // namespace win32rt
