// The per-user settings store: HKEY_CURRENT_USER\Software\<application>\<section>, one text value per key.

#include "platform/win32/windows_api.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/forms.h"

namespace forms {
namespace {

std::string KeyPath(std::string_view app, std::string_view section) {
    return "Software\\" + std::string(app) + "\\" + std::string(section);
}

// The stored text value, or nothing when the key or value is missing or not text.
std::optional<std::string> StoredText(std::string_view app, std::string_view section, std::string_view key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    const std::string name(key);
    std::optional<std::string> result;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<char> buffer(size + 1, '\0');
        DWORD read = size;
        if (RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            // The stored bytes need not end in a NUL; the text ends at the first one or at the end.
            result.emplace(buffer.data(), strnlen(buffer.data(), read));
        }
    }
    RegCloseKey(handle);
    return result;
}

// The system's text for an error code, without its closing full stop and line break.
std::string SystemReason(LONG status) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length ? std::string(text, length) : "system error " + std::to_string(status);
    if (text) LocalFree(text);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

}  // namespace

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    return StoredText(app, section, key).value_or(std::string(defaultText));
}

std::string SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    // Every start writes the options back as they are read; a value already stored is left alone.
    if (StoredText(app, section, key) == text) return {};
    const std::string where = " (HKEY_CURRENT_USER\\" + KeyPath(app, section) + ")";
    HKEY handle = nullptr;
    const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (created != ERROR_SUCCESS) return SystemReason(created) + where;
    const std::string name(key), value(text);
    const LONG status = RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    // No flush: the value is visible to every reader at once and the system writes the hive on its own; a flush
    // would write the whole user hive from the user-interface thread at every click.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return SystemReason(status) + where;
    return {};
}

}  // namespace forms
