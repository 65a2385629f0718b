#pragma once
// The 88-byte icon record in the layout the running system's shell32 expects.

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <cstring>

#include "platform/shell.h"

namespace win32rt {

// Widens the 32-bit record to the native structure: handles sign-extended as the system does
// for 32-bit handle values, the tip copied, the size that of the oldest (first) layout.
inline NOTIFYICONDATAA ToNativeNotifyIconData(const shell::NotifyIconDataA& record) {
    NOTIFYICONDATAA native{};
    native.cbSize = NOTIFYICONDATAA_V1_SIZE;
    native.hWnd = reinterpret_cast<HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(record.hWnd)));
    native.uID = record.uID;
    native.uFlags = record.uFlags;
    native.uCallbackMessage = record.uCallbackMessage;
    native.hIcon = reinterpret_cast<HICON>(static_cast<std::intptr_t>(static_cast<std::int32_t>(record.hIcon)));
    static_assert(sizeof native.szTip >= sizeof record.szTip);
    std::memcpy(native.szTip, record.szTip, sizeof record.szTip);
    native.szTip[sizeof record.szTip - 1] = '\0';  // the first layout holds 63 characters and a NUL
    return native;
}

}  // namespace win32rt
