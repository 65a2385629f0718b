// Message box, beep, end, previous instance, revision and the screen's scale.
#include "platform/win32/windows_api.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "platform/twips.h"
#include "platform/win32/gdi_resources.h"
#include "platform/win32/runtime_error.h"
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
    HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    if (!mutex) RaiseSystemCallFailure("CreateMutexA");
    g_previousInstance = GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace win32rt

namespace forms {

using namespace win32rt;

int MsgBox(std::string_view text, int style, std::string_view title) {
    const std::string message(text), caption(title);
    const int answer = MessageBoxA(nullptr, message.c_str(), caption.c_str(), static_cast<UINT>(style));
    if (answer == 0) RaiseSystemCallFailure("MessageBoxA");
    return answer;
}

void Beep() { MessageBeep(MB_OK); }

void End() { ExitProcess(0); }

bool PrevInstance() { return g_previousInstance; }

int Revision() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) RaiseSystemCallFailure("GetModuleFileNameA");
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) RaiseSystemCallFailure("GetFileVersionInfoSizeA");
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) RaiseSystemCallFailure("GetFileVersionInfoA");
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || infoSize < sizeof *info)
        RaiseSystemCallFailure("VerQueryValueA");
    return static_cast<int>(info->dwFileVersionLS & 0xFFFF);
}

float TwipsPerPixelX() {
    static const float factor = TwipsPerPixelForDpi(ScreenDpi());
    return factor;
}

}  // namespace forms
