// The forms run time's settings store, on the INI file of settings_file.h.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/forms.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/settings_file.h"

namespace forms {

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    return qtforms::ReadSetting(qtforms::SettingsPath(app), section, key).value_or(std::string(defaultText));
}

void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    const std::string path = qtforms::SettingsPath(app);
    if (qtforms::WriteSetting(path, section, key, text)) return;
    // A tray tool does not vanish because a write failed (read-only folder, full disk): what is stored stays, and
    // the user hears of it once.
    const std::string message =
        "The setting " + std::string(key) + " cannot be stored in " + path + ": " + std::strerror(errno) + ".";
    std::fprintf(stderr, "%s\n", message.c_str());
    static bool told = false;
    if (told || qtforms::EndRequested() || qtforms::DisplayLost()) return;  // at the end nothing waits for a person
    told = true;
    MsgBox(message, 48, app);  // a warning with OK
}

}  // namespace forms
