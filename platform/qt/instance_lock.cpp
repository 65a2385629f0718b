#include "platform/qt/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtforms {
namespace {

// Ours, a real folder (not a link to one), and closed to everybody else.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Ours, a real folder, and nobody else can put anything in it: what lies in it was made by us (or root).
bool IsOurs(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

// A folder, made when missing, that must then be private.
std::string PrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return IsPrivateFolder(path) ? path : "";
}

}  // namespace

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    // Without one, a folder in the home, where no other user can make it first (in /tmp anybody could, and the lock
    // would then be refused and every start would count as the first).
    const std::string home = HomeFolder();
    if (home.empty() || !IsOurs(home)) return "";
    const std::string cache = home + "/.cache";
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (!IsOurs(cache)) return "";
    return PrivateFolder(cache + "/purgo");
}

std::string InstanceLockName(std::string_view platform, std::string_view display) {
    // The display names the session: two sessions of one user (a local seat and a remote desktop) share the runtime
    // folder, and each has an instance of its own. ":0" and ":0.0" are one X display (the screen does not count).
    std::string name(display);
    if (platform == "xcb") {
        const auto colon = name.rfind(':');
        const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
        if (colon != std::string::npos && dot != std::string::npos) name.erase(dot);
    }
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return "purgo-" + std::string(platform) + (name.empty() ? "" : "-" + name) + ".lock";
}

LockResult AcquireInstanceLock(const std::string& name) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return LockResult::Unavailable;
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return LockResult::Unavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? LockResult::HeldByAnother : LockResult::Unavailable;
    }
    return LockResult::Acquired;  // fd stays open on purpose: the lock lives as long as the process
}

}  // namespace qtforms
