#pragma once
// How the icon's owner reads the shell's callback. The owner is a picture box: the shell posts
// shell::WM_MOUSEMOVE to its window with the mouse message in the position argument, so the
// program sees a mouse move whose X position, in twips, is the mouse message times twips per pixel.
#include <cstdint>

#include "platform/shell.h"

namespace tray {

// The mouse message carried by an X position already divided by twips per pixel; 0 (no message)
// when the quotient is not a whole number from 1 to 0xFFFF, as with a real pointer move
// whose quotient falls between two numbers.
constexpr std::uint32_t MouseMessageOf(float quotient) {
    if (!(quotient >= 1.0f && quotient <= 65535.0f)) return 0;  // also NaN
    const auto message = static_cast<std::uint32_t>(quotient);
    return static_cast<float>(message) == quotient ? message : 0;
}

}  // namespace tray
