#pragma once
// The engine's test-only seams, every one of them here (defined in test_seams.cpp): tests stage races, kernel
// limits, slow volumes and system-call failures through them deterministically. Null, zero or false (and never acted
// on) in the program; each is read where the engine would make the call it stands in for.

#include <atomic>
#include <cstddef>
#include <ctime>

namespace trash::hooks {

// Called on a removal worker just before a directory inside a can is opened by name.
using BeforeOpenDirectory = void (*)(int parentFd, const char* name);
extern std::atomic<BeforeOpenDirectory> beforeOpenDirectory;

// Sources of mount ids to act as if the kernel lacked (a kernel before 5.8 has no statx mount id; some file
// systems have no file handles either).
inline constexpr unsigned kHideStatxMountId = 1;
inline constexpr unsigned kHideHandleMountId = 2;
extern std::atomic<unsigned> hiddenMountIdSources;

// Use the path walk with O_NOFOLLOW even where openat2() exists.
extern std::atomic<bool> noOpenat2;

// Act as a file system that does not know renameat2()'s RENAME_NOREPLACE (NFS, many FUSE file systems: EINVAL).
extern std::atomic<bool> noRenameNoReplace;

// When not 0, starting a child (probe or volume worker) fails with this errno, as under EMFILE or RLIMIT_NPROC.
extern std::atomic<int> childStartError;

// Called by every DirectoryReader in place of the getdents64 system call, with the same contract.
using ReadDirectory = long (*)(int fd, void* buffer, size_t size);
extern std::atomic<ReadDirectory> readDirectory;

// Asked before each openat() and unlinkat() of the emptying: a non-zero errno makes that attempt fail with it
// without being made.
using FailCall = int (*)(int directoryFd, const char* name);
extern std::atomic<FailCall> failCall;

// Called before each openat(), unlinkat() and fstatat() of the emptying, as a slow file system would stall it.
enum class Call { Open, Unlink, Stat };
using BeforeCall = void (*)(Call call);
extern std::atomic<BeforeCall> beforeCall;

// The wall clock that new .trashinfo files are aged against; null means the real one.
using Now = time_t (*)();
extern std::atomic<Now> now;

// The clock of the volumes, as their file systems stamp change times; null means reading it from the volume.
extern std::atomic<Now> volumeNow;

}  // namespace trash::hooks
