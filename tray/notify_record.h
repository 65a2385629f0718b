#pragma once
// The tray icon record as the program holds it, and its 88-byte form for the shell.
#include <cstdint>
#include <type_traits>
#include <string_view>

#include "platform/shell.h"

namespace tray {

inline constexpr std::uint32_t kIconId = 1;
inline constexpr std::uint32_t kCallbackMessage = shell::WM_MOUSEMOVE;  // read back by tray/callback.h
inline constexpr std::string_view kTip = "Click to EMPTY the Recycle Bin, right-click for OPTIONS";

// Six 32-bit integers and a fixed-length text of 64 16-bit characters; built afresh for each call.
struct NotifyIconRecord {
    std::int32_t cbSize = 0;
    std::int32_t hWnd = 0;
    std::int32_t uID = 0;
    std::int32_t uFlags = 0;
    std::int32_t uCallbackMessage = 0;
    std::int32_t hIcon = 0;
    char16_t szTip[64] = {};

    // Assigns text to the fixed-length field: cut at 64, the rest filled with spaces.
    void SetTip(std::u16string_view text);
};

// The tip and its terminating NUL must fit the fixed-length field.
static_assert(kTip.size() < std::extent_v<decltype(NotifyIconRecord::szTip)>, "the tip is cut short without its NUL");

// The record for adding the icon owned by hWnd with image hIcon.
NotifyIconRecord AddRecord(std::uint32_t hWnd, std::uint32_t hIcon);
// The record for deleting the icon owned by hWnd: size, owner and id only.
NotifyIconRecord DeleteRecord(std::uint32_t hWnd);
// The 88-byte form: integers unchanged; each character below 128 becomes the byte of the same value and
// every other character becomes '?' (the program's texts are ASCII, the same in every ANSI code page).
shell::NotifyIconDataA ToShellRecord(const NotifyIconRecord& record);

}  // namespace tray
