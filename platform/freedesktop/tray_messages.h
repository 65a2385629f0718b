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

// The mouse messages, in order, that the owner receives for one action (a press is followed by its release).
std::vector<std::uint32_t> MouseMessagesFor(IconAction action);
// The tip of a record: its bytes up to the first NUL within the 64-byte field (all 64 when there is none).
std::string TipText(const shell::NotifyIconDataA& record);

}  // namespace freedesktop
