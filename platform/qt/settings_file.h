#pragma once
// The per-user settings store: one INI file per application, "[Section]" headers and
// "key=value" lines. Plain C++ and POSIX so it can be tested without a display.
//
// Writes are read-modify-write under an exclusive flock() on "<file>.lock" beside it (mode 0600,
// so no other user can hold it), land in a fresh file that is flushed to the disk and renamed
// over the old one, so a reader never sees half a file and two instances never lose each
// other's keys. Lines this code does not understand are kept as they are. A settings file
// that is not a regular file (a FIFO, a device) is never opened for reading in a way that
// could block, and counts as no settings.
#include <optional>
#include <string>
#include <string_view>

namespace qtforms {

// $XDG_CONFIG_HOME (when absolute) or $HOME/.config, then "/<app>/<app>.conf".
std::string SettingsPath(std::string_view app);

// Returns the value of section/key (names compared without regard to ASCII case); nothing when the file, section or key
// is missing or unreadable, or the file is not a regular file (said once on standard error).
std::optional<std::string> ReadSetting(const std::string& path, std::string_view section, std::string_view key);
// Sets section/key to value (line breaks become spaces), creating folder, file, section or key as needed; returns false
// (errno saying why: EINVAL when the file is not a regular file, EWOULDBLOCK when the lock stayed held for
// lockWaitSeconds) when it could not be stored durably, leaving the file as it was.
bool WriteSetting(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
                  double lockWaitSeconds = 10.0);

// The text of an INI file with section/key set to value; exposed for tests.
std::string WithSetting(std::string_view text, std::string_view section, std::string_view key, std::string_view value);
// The value of section/key in the text of an INI file; exposed for tests.
std::optional<std::string> FindSetting(std::string_view text, std::string_view section, std::string_view key);

}  // namespace qtforms
