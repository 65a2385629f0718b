// shell32 bound by name at each function's first call: the program's imports never name these functions.

#include "platform/win32/windows_api.h"

#include <objbase.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/shell.h"
#include "platform/win32/native_notify_icon.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"
#include "platform/win32/system_libraries.h"

namespace win32rt {
namespace {

std::function<void()> g_taskbarCreated;

FARPROC BindShellEntry(const char* name) {
    static HMODULE library = nullptr;
    if (!library) library = LoadSystemLibrary("shell32.dll");
    if (!library) RaiseRunTimeError(kFileNotFound, "File not found: shell32.dll");
    FARPROC entry = GetProcAddress(library, name);
    if (!entry)
        RaiseRunTimeError(kDllEntryPointNotFound,
                          std::string("Can't find DLL entry point ") + name + " in shell32.dll");
    return entry;
}

// Looks the entry up at its first use and keeps the address.
template <typename Function>
Function Entry(Function& cached, const char* name) {
    if (!cached) cached = reinterpret_cast<Function>(reinterpret_cast<void*>(BindShellEntry(name)));
    return cached;
}

using NotifyIconFunction = BOOL(WINAPI*)(DWORD, void*);
using EmptyRecycleBinFunction = HRESULT(WINAPI*)(HWND, LPCSTR, DWORD);
using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

NotifyIconFunction g_notifyIcon = nullptr;
EmptyRecycleBinFunction g_emptyRecycleBin = nullptr;
ShellExecuteFunction g_shellExecute = nullptr;

HWND WindowFrom(std::uint32_t handle) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(handle)));
}

// How many emptyings are under way (the shell's progress window handles messages, so a press can start one inside
// another), and whether the session's end came meanwhile.
int g_emptyings = 0;
bool g_endWhenEmptied = false;

// Adds the shell refused (a busy shell at logon times them out), retried from a timer of the owner window whose
// delay doubles from the first to the longest, until the shell takes each one.
constexpr UINT kFirstAddRetryMs = 1000;
constexpr UINT kLongestAddRetryMs = 60000;
std::map<std::pair<std::uint32_t, std::uint32_t>, shell::NotifyIconDataA> g_refusedAdds;
UINT g_addRetryMs = kFirstAddRetryMs;

BOOL CallNotifyIcon(NotifyIconFunction function, DWORD message, const shell::NotifyIconDataA& record) {
#if defined(_WIN64)
    NOTIFYICONDATAA native = ToNativeNotifyIconData(record);
    return function(message, &native);
#else
    // On 32-bit Windows the record already is the system's own structure, byte for byte.
    shell::NotifyIconDataA copy = record;
    return function(message, &copy);
#endif
}

// The icons this process has asked the shell to add and not yet to delete: owner window and id.
std::set<std::pair<std::uint32_t, std::uint32_t>> g_addedIcons;

// Tells the shell that the program is busy while it empties the bin, so a shutdown shows why it waits.
class ShutdownBlock {
public:
    ShutdownBlock() {
        using CreateFunction = BOOL(WINAPI*)(HWND, LPCWSTR);
        // Bound by name: the call exists from Windows Vista on.
        const auto create = SystemFunctionAs<CreateFunction>("user32.dll", "ShutdownBlockReasonCreate");
        owner_ = State().owner;
        if (create && owner_ && create(owner_, L"Emptying the Recycle Bin")) held_ = true;
    }
    ~ShutdownBlock() {
        using DestroyFunction = BOOL(WINAPI*)(HWND);
        const auto destroy = SystemFunctionAs<DestroyFunction>("user32.dll", "ShutdownBlockReasonDestroy");
        if (held_ && destroy) destroy(owner_);
    }
    ShutdownBlock(const ShutdownBlock&) = delete;
    ShutdownBlock& operator=(const ShutdownBlock&) = delete;

private:
    HWND owner_ = nullptr;
    bool held_ = false;
};

// COM set up on the user-interface thread before the shell's first ShellExecute: the shell may hand the
// document to a handler reached through COM. Bound by name, ole32 from the system folder.
void InitializeComOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    using InitializeFunction = HRESULT(WINAPI*)(void*, DWORD);
    const auto initialize = SystemFunctionAs<InitializeFunction>("ole32.dll", "CoInitializeEx");
    if (initialize) initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace

void DeleteAddedIcons() {
    // Only when shell32 is bound already: a process that never added an icon need not load it now.
    if (!g_notifyIcon) return;
    const auto icons = g_addedIcons;
    for (const auto& [owner, id] : icons) {
        shell::NotifyIconDataA record{};
        record.cbSize = sizeof record;
        record.hWnd = owner;
        record.uID = id;
        shell::Shell_NotifyIconA(NIM_DELETE, &record);
    }
}

void RetryRefusedIconAdds() {
    KillTimer(State().owner, kAddRetryTimer);
    if (RunTimeErrorRaised() || !g_notifyIcon) return;
    for (auto it = g_refusedAdds.begin(); it != g_refusedAdds.end();) {
        // An add that timed out may have been taken all the same: then the icon answers a modify.
        if (CallNotifyIcon(g_notifyIcon, NIM_ADD, it->second) || CallNotifyIcon(g_notifyIcon, NIM_MODIFY, it->second)) {
            it = g_refusedAdds.erase(it);
        } else {
            ++it;
        }
    }
    if (g_refusedAdds.empty()) {
        g_addRetryMs = kFirstAddRetryMs;
        return;
    }
    g_addRetryMs = std::min(2 * g_addRetryMs, kLongestAddRetryMs);
    SetTimer(State().owner, kAddRetryTimer, g_addRetryMs, nullptr);
}

bool ShellIsEmptying() { return g_emptyings > 0; }

void EndWhenEmptied() { g_endWhenEmptied = true; }

void NotifyTaskbarCreated() {
    if (!g_taskbarCreated) return;
    const auto handler = g_taskbarCreated;
    handler();
}

}  // namespace win32rt

namespace shell {

using namespace win32rt;

std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, const NotifyIconDataA* lpData) {
    // Once a run-time error is raised the program is ending: no icon may come back under its box.
    if (dwMessage == NIM_ADD && RunTimeErrorRaised()) return 0;
    const auto function = Entry(g_notifyIcon, "Shell_NotifyIconA");
    const std::pair<std::uint32_t, std::uint32_t> icon{lpData->hWnd, lpData->uID};
    if (dwMessage == NIM_ADD) g_addedIcons.insert(icon);
    if (dwMessage == NIM_DELETE) {
        g_addedIcons.erase(icon);
        g_refusedAdds.erase(icon);
    }
    const BOOL result = CallNotifyIcon(function, dwMessage, *lpData);
    if (dwMessage == NIM_ADD) {
        if (result) {
            g_refusedAdds.erase(icon);
        } else if (g_refusedAdds.insert_or_assign(icon, *lpData).second && g_refusedAdds.size() == 1) {
            g_addRetryMs = kFirstAddRetryMs;
            SetTimer(State().owner, kAddRetryTimer, g_addRetryMs, nullptr);
        }
    }
    return result;
}

std::int32_t SHEmptyRecycleBinA(std::uint32_t hwnd, const char* pszRootPath, std::uint32_t dwFlags) {
    const auto function = Entry(g_emptyRecycleBin, "SHEmptyRecycleBinA");
    HRESULT result = 0;
    {
        const ShutdownBlock block;
        ++g_emptyings;
        result = function(WindowFrom(hwnd), pszRootPath, dwFlags);
        --g_emptyings;
    }
    // The session ended while the shell worked: the program ends now that it has finished, emptying nothing more.
    if (g_endWhenEmptied && g_emptyings == 0) forms::End();
    return result;
}

std::uint32_t ShellExecuteA(std::uint32_t hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                            const char* lpDirectory, std::int32_t nShowCmd) {
    const auto function = Entry(g_shellExecute, "ShellExecuteA");
    InitializeComOnce();
    HINSTANCE result = function(WindowFrom(hwnd), lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(result));
}

void SetTaskbarCreatedHandler(std::function<void()> handler) { g_taskbarCreated = std::move(handler); }

}  // namespace shell
