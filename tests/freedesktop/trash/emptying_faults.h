#pragma once
// What the emptying-fault tests share: a guard that sets one of the engine's seams for a scope, a directory
// listing that breaks off at its second read, a home trash whose orphan .trashinfo files count as long abandoned,
// and, under AddressSanitizer, how many bytes are allocated.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <string>

#include "platform/freedesktop/trash/test_seams.h"
#include "tests/freedesktop/trash/home_trash_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer run time (GCC ships no header for it): bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define PURGO_HAVE_ALLOCATOR_STATS 1
#endif

namespace trash_test {

// Sets one of the engine's seams for the lifetime of the guard.
template <typename Hook>
class HookGuard {
public:
    HookGuard(std::atomic<Hook>& seam, Hook hook) : seam_(seam) { seam_ = hook; }
    ~HookGuard() { seam_ = nullptr; }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    std::atomic<Hook>& seam_;
};

inline long RealGetdents(int fd, void* buffer, size_t size) { return syscall(SYS_getdents64, fd, buffer, size); }

// ---- a listing that breaks off: the second read of one directory fails with EIO

struct ReadFault {
    dev_t device = 0;
    ino_t inode = 0;
    std::atomic<int> reads{0};
};
inline ReadFault gReadFault;

inline long FailSecondReadOfTarget(int fd, void* buffer, size_t size) {
    struct stat status;
    if (fstat(fd, &status) == 0 && status.st_dev == gReadFault.device && status.st_ino == gReadFault.inode) {
        if (++gReadFault.reads == 2) {
            errno = EIO;
            return -1;
        }
        size = std::min<size_t>(size, 512);  // a few entries per read, so a second read is needed
    }
    return RealGetdents(fd, buffer, size);
}

inline void TargetReadFault(const std::string& directory) {
    struct stat status;
    ASSERT_EQ(stat(directory.c_str(), &status), 0);
    gReadFault.device = status.st_dev;
    gReadFault.inode = status.st_ino;
    gReadFault.reads = 0;
}

inline time_t AnHourAhead() { return time(nullptr) + 3600; }

class EmptyingFaults : public HomeTrashTest {
protected:
    // Orphan .trashinfo files made by a test are seconds old; most tests want them treated as long abandoned.
    EmptyingFaults() : clock_(trash::hooks::now, &AnHourAhead), volumeClock_(trash::hooks::volumeNow, &AnHourAhead) {}

    void TrashPairs(const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) can_.TrashFile(prefix + std::to_string(i));
    }

    HookGuard<trash::hooks::Now> clock_;
    HookGuard<trash::hooks::Now> volumeClock_;
};

}  // namespace trash_test
