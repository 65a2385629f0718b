/*
 * Wraps the descriptor-relative system calls so that tests can watch or fail them and the rest of
 * the program can see that they return. OpenAt and UnlinkAt pass through InjectedFailure on each
 * attempt and loop while the error is EINTR; activity is noted once, after the loop ends, whether
 * the call succeeded or not.
 */
#include "platform/freedesktop/trash/fd_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/freedesktop/trash/activity.h"
#include "platform/freedesktop/trash/test_seams.h"

namespace trash {
namespace {

// A nonzero answer from the hook lands in errno, so the calling loop cannot tell it from the
// kernel's: a hook answering EINTR is asked again.
bool InjectedFailure(int directoryFd, const char* name, hooks::Call call) {
    if (hooks::BeforeCall before = hooks::beforeCall.load(std::memory_order_relaxed)) before(call);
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
        // close() may overwrite errno, which a caller may still have to read after this descriptor
        // goes.
        int saved = errno;
        close(fd_);  // never retried: on Linux the descriptor is gone even when close() reports EINTR
        errno = saved;
    }
    fd_ = fd;
}

int OpenAt(int directoryFd, const char* name, int flags) {
    int fd;
    do {
        fd = InjectedFailure(directoryFd, name, hooks::Call::Open) ? -1 : openat(directoryFd, name, flags);
    } while (fd < 0 && errno == EINTR);
    NoteActivity();
    return fd;
}

int UnlinkAt(int directoryFd, const char* name, int flags) {
    int result;
    do {
        result = InjectedFailure(directoryFd, name, hooks::Call::Unlink) ? -1 : unlinkat(directoryFd, name, flags);
    } while (result != 0 && errno == EINTR);
    NoteActivity();
    return result;
}

int StatAt(int directoryFd, const char* name, struct stat* status) {
    // No failure is injected here and nothing is retried.
    if (hooks::BeforeCall before = hooks::beforeCall.load(std::memory_order_relaxed)) before(hooks::Call::Stat);
    int result = fstatat(directoryFd, name, status, AT_SYMLINK_NOFOLLOW);
    NoteActivity();
    return result;
}

}  // namespace trash
