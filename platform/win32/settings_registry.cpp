// The per-user settings store: HKEY_CURRENT_USER\Software\<application>\<section>, one text value per key.

#include "platform/win32/windows_api.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/runtime_error.h"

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

}  // namespace

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    return StoredText(app, section, key).value_or(std::string(defaultText));
}

void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    // Every start writes the options back as they are read; a value already stored is left alone.
    if (StoredText(app, section, key) == text) return;
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        win32rt::RaiseRunTimeError(win32rt::kInvalidProcedureCall,
                                   "Invalid procedure call or argument (RegCreateKeyExA)");
    const std::string name(key), value(text);
    const LONG status = RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    // No flush: the value is visible to every reader at once and the system writes the hive on its own; a flush
    // would write the whole user hive from the user-interface thread at every click.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        win32rt::RaiseRunTimeError(win32rt::kInvalidProcedureCall,
                                   "Invalid procedure call or argument (RegSetValueExA)");
}

}  // namespace forms
