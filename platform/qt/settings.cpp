// The forms run time's settings store, on the INI file of settings_file.h.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/forms.h"
#include "platform/qt/settings_file.h"

namespace forms {

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    return qtforms::ReadSetting(qtforms::SettingsPath(app), section, key).value_or(std::string(defaultText));
}

std::string SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    const std::string path = qtforms::SettingsPath(app);
    if (qtforms::WriteSetting(path, section, key, text)) return {};
    // Refused (a read-only folder, a full disk): nothing is stored, and the program says so; it goes on.
    const int error = errno;
    const std::string reason = error == EINVAL        ? "not a regular file"
                               : error == EWOULDBLOCK ? "another process of this user holds the settings' lock"
                                                      : std::strerror(error);
    const std::string refused = path + ": " + reason;
    std::fprintf(stderr, "Purgo: the setting %s was not stored in %s\n", std::string(key).c_str(), refused.c_str());
    return refused;
}

}  // namespace forms
