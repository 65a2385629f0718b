#pragma once
// Descriptors and the calls the emptying makes through them. openat() and unlinkat() are made again when
// interrupted (EINTR, which FUSE and network file systems return when a signal arrives mid-request) rather
// than counting the entry as failed. Each call that returns counts as activity: an emptying is stalled only
// when none has returned for a while.

#include <sys/stat.h>

#include <utility>

namespace trash {

// Owns one descriptor; closes it when destroyed or given another.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the descriptor held (if any) and holds fd instead; errno is kept.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// openat(directoryFd, name, flags) (never O_CREAT); -1 with errno on failure.
int OpenAt(int directoryFd, const char* name, int flags);

// unlinkat(directoryFd, name, flags); -1 with errno on failure.
int UnlinkAt(int directoryFd, const char* name, int flags);

// fstatat(directoryFd, name, status, AT_SYMLINK_NOFOLLOW); -1 with errno on failure.
int StatAt(int directoryFd, const char* name, struct stat* status);

}  // namespace trash
