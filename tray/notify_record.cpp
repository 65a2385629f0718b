/*
 * Builds the tray icon's record in two stages. AddRecord or DeleteRecord fills the wide form, then
 * ToShellRecord narrows it to what the shell takes. Both builders use kIconId, so a delete names
 * the same icon as the add for that window.
 */
#include "tray/notify_record.h"

#include <string>

namespace tray {

void NotifyIconRecord::SetTip(std::u16string_view text) {
    for (std::size_t i = 0; i < std::size(szTip); ++i) szTip[i] = i < text.size() ? text[i] : u' ';
}

NotifyIconRecord AddRecord(std::uint32_t hWnd, std::uint32_t hIcon) {
    NotifyIconRecord r;
    // The size of the shell's form, not of r, whose 16-bit text makes it larger.
    r.cbSize = sizeof(shell::NotifyIconDataA);
    r.hWnd = static_cast<std::int32_t>(hWnd);
    r.uID = kIconId;
    r.uFlags = shell::NIF_MESSAGE | shell::NIF_ICON | shell::NIF_TIP;
    r.uCallbackMessage = kCallbackMessage;
    r.hIcon = static_cast<std::int32_t>(hIcon);
    // The text with its terminating NUL, left-aligned; the shell reads up to the NUL.
    std::u16string tip(kTip.begin(), kTip.end());
    // SetTip pads with spaces, so the NUL must be part of the text: the 55-character tip puts it
    // at index 55, and spaces fill 56 to 63.
    tip.push_back(u'\0');
    r.SetTip(tip);
    return r;
}

NotifyIconRecord DeleteRecord(std::uint32_t hWnd) {
    NotifyIconRecord r;
    r.cbSize = sizeof(shell::NotifyIconDataA);
    r.hWnd = static_cast<std::int32_t>(hWnd);
    r.uID = kIconId;
    return r;
}

shell::NotifyIconDataA ToShellRecord(const NotifyIconRecord& record) {
    shell::NotifyIconDataA data{};
    data.cbSize = static_cast<std::uint32_t>(record.cbSize);
    data.hWnd = static_cast<std::uint32_t>(record.hWnd);
    data.uID = static_cast<std::uint32_t>(record.uID);
    data.uFlags = static_cast<std::uint32_t>(record.uFlags);
    data.uCallbackMessage = static_cast<std::uint32_t>(record.uCallbackMessage);
    data.hIcon = static_cast<std::uint32_t>(record.hIcon);
    for (std::size_t i = 0; i < std::size(record.szTip); ++i) {
        const char16_t c = record.szTip[i];
        data.szTip[i] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    return data;
}

}  // namespace tray
