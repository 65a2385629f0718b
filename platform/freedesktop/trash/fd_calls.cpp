#include "platform/freedesktop/trash/fd_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/freedesktop/trash/removal_hooks.h"

namespace trash::hooks {
std::atomic<FailCall> failCall{nullptr};
}

namespace trash {
namespace {

bool InjectedFailure(int directoryFd, const char* name) {
    hooks::FailCall hook = hooks::failCall.load(std::memory_order_relaxed);
    if (hook == nullptr) return false;
    int error = hook(directoryFd, name);
    if (error == 0) return false;
    errno = error;
    return true;
}

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        int saved = errno;
        close(fd_);  // never retried: on Linux the descriptor is gone even when close() reports EINTR
        errno = saved;
    }
    fd_ = fd;
}

int OpenAt(int directoryFd, const char* name, int flags) {
    int fd;
    do {
        fd = InjectedFailure(directoryFd, name) ? -1 : openat(directoryFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int UnlinkAt(int directoryFd, const char* name, int flags) {
    int result;
    do {
        result = InjectedFailure(directoryFd, name) ? -1 : unlinkat(directoryFd, name, flags);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace trash
