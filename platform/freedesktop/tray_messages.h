#pragma once
// How a click on a tray icon becomes the owner's callback messages, and how the icon
// record's tip is read. No toolkit types, so it can be tested alone.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace freedesktop {

// What the desktop reports of a click on a tray icon.
enum class IconAction { Press, DoubleClick, ContextPress, MiddlePress };

inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;

// The mouse messages, in order, that the owner receives for one action (a press is followed by its release).
std::vector<std::uint32_t> MouseMessagesFor(IconAction action);
// The tip of a record: its bytes up to the first NUL within the 64-byte field (all 64 when there is none).
std::string TipText(const shell::NotifyIconDataA& record);

}  // namespace freedesktop
