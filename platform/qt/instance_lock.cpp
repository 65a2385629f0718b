#include "platform/qt/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

}  // namespace

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    const std::string fallback = "/tmp/purgo-" + std::to_string(::getuid());
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return IsPrivateFolder(fallback) ? fallback : "";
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
