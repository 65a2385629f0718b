/*
 * Turns a reported tray click into the button messages an owner handles one by one, and copies a
 * record's fixed-size tip into a string; neither function keeps state.
 */
#include "platform/freedesktop/tray_messages.h"

#include <cstring>

namespace freedesktop {

std::vector<std::uint32_t> MouseMessagesFor(IconAction action) {
    using namespace shell;
    // The desktop reports presses only; the release that a press implies follows at once.
    switch (action) {
        case IconAction::Press:
            return {WM_LBUTTONDOWN, WM_LBUTTONUP};
        case IconAction::DoubleClick:
            return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
        case IconAction::ContextPress:
            return {WM_RBUTTONDOWN, WM_RBUTTONUP};
        case IconAction::MiddlePress:
            return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    }
    return {};
}

std::string TipText(const shell::NotifyIconDataA& record) {
    // The search stops at the field's size, so a tip that fills every byte is not read past its
    // end.
    const auto* end = static_cast<const char*>(std::memchr(record.szTip, '\0', sizeof record.szTip));
    return std::string(record.szTip, end != nullptr ? end : record.szTip + sizeof record.szTip);
}

}  // namespace freedesktop
