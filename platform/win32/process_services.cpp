// Message box, beep, end, previous instance, revision and the screen's scale.
#include "platform/win32/windows_api.h"

#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/twips.h"
#include "platform/win32/gdi_resources.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"

namespace win32rt {
namespace {

bool g_previousInstance = false;

// The user's SID as text, so the instance name differs per user within a session namespace.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    std::string sid;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        char* text = nullptr;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

// The fixed part of a version resource: after the block's three 16-bit fields and its key
// "VS_VERSION_INFO" in UTF-16 with its NUL, aligned to 32 bits. nullptr when the data is not one.
const VS_FIXEDFILEINFO* FixedVersionInfo(const BYTE* data, DWORD size) {
    constexpr DWORD kKeyBytes = sizeof L"VS_VERSION_INFO";
    constexpr DWORD kOffset = (3 * sizeof(WORD) + kKeyBytes + 3) & ~3u;
    if (size < kOffset + sizeof(VS_FIXEDFILEINFO)) return nullptr;
    WORD valueLength = 0;
    std::memcpy(&valueLength, data + sizeof(WORD), sizeof valueLength);
    if (valueLength < sizeof(VS_FIXEDFILEINFO) || std::memcmp(data + 6, L"VS_VERSION_INFO", kKeyBytes) != 0)
        return nullptr;
    const auto* info = reinterpret_cast<const VS_FIXEDFILEINFO*>(data + kOffset);
    return info->dwSignature == 0xFEEF04BD ? info : nullptr;
}

}  // namespace

void ClaimInstance() {
    std::string user = UserSid();
    if (user.empty()) {
        char name[256] = {};
        DWORD size = sizeof name;
        if (GetUserNameA(name, &size)) user = name;
    }
    const std::string mutexName = "Local\\Purgo.Instance." + user;
    // Kept open for the life of the process; the system releases it when the process ends, however it ends.
    // Only the right to wait is asked for: an elevated instance's mutex grants no more to a normal one.
    HANDLE mutex = CreateMutexExA(nullptr, mutexName.c_str(), 0, SYNCHRONIZE);
    if (!mutex) {
        // Refused: the name exists and someone else made it, an elevated instance or another program. Any other
        // failure (an object of another kind holds the name, no resources) says nothing of an instance of ours:
        // the program then runs without the check rather than not at all.
        g_previousInstance = GetLastError() == ERROR_ACCESS_DENIED;
        return;
    }
    g_previousInstance = GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace win32rt

namespace forms {

using namespace win32rt;

int MsgBox(std::string_view text, int style, std::string_view title) {
    const std::string message(text), caption(title);
    ShowPendingWindows();
    const int answer = MessageBoxA(nullptr, message.c_str(), caption.c_str(), static_cast<UINT>(style));
    if (answer == 0) RaiseSystemCallFailure("MessageBoxA");
    return answer;
}

void Beep() { MessageBeep(MB_OK); }

void End() {
    // An icon left behind would stay in the notification area, dead, until the pointer passes over it.
    DeleteAddedIcons();
    ExitProcess(0);
}

bool PrevInstance() { return g_previousInstance; }

int Revision() {
    // Read from the program's own resource, not from its file: the file's path may not be expressible in the
    // ANSI code page, and the version library would be one more library to load.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16));  // RT_VERSION
    if (!found) RaiseSystemCallFailure("FindResourceA");
    HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (!data) RaiseSystemCallFailure("LoadResource");
    const VS_FIXEDFILEINFO* info = FixedVersionInfo(data, SizeofResource(nullptr, found));
    if (!info) RaiseRunTimeError(kInvalidProcedureCall, "Invalid procedure call or argument (no version resource)");
    return static_cast<int>(info->dwFileVersionLS & 0xFFFF);
}

float TwipsPerPixelX() {
    static const float factor = TwipsPerPixelForDpi(ScreenDpi());
    return factor;
}

}  // namespace forms
