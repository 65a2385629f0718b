// The forms run time's settings store, on the INI file of settings_file.h.
#include "platform/forms.h"
#include "platform/qt/run_time_error.h"
#include "platform/qt/settings_file.h"

namespace forms {

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    return qtforms::ReadSetting(qtforms::SettingsPath(app), section, key).value_or(std::string(defaultText));
}

std::string SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text) {
    if (!qtforms::WriteSetting(qtforms::SettingsPath(app), section, key, text))
        qtforms::RaiseRunTimeError("cannot save the setting " + std::string(key) + " in " + qtforms::SettingsPath(app));
    return {};
}

}  // namespace forms
