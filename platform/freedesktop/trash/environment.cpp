#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/freedesktop/trash/trash_engine.h"

namespace trash {

Environment Environment::FromProcess() {
    Environment env;
    env.uid = getuid();
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        env.home = home;
    } else {
        // No $HOME (started by a service manager, say): the password database still knows it.
        std::vector<char> buffer(16384);
        passwd entry;
        passwd* found = nullptr;
        if (getpwuid_r(env.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir) {
            env.home = found->pw_dir;
        }
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid for XDG base directories and are ignored like an unset one.
    if (dataHome != nullptr && dataHome[0] == '/') env.xdgDataHome = dataHome;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') env.xdgConfigHome = configHome;
    return env;
}

}  // namespace trash
