#pragma once
// Test-only seams for staging races and system-call failures deterministically; null (and never called) in the
// product.

#include <cstddef>
#include <ctime>
#include <atomic>

namespace trash::hooks {

// Called on a removal worker just before a directory inside a can is opened by name.
using BeforeOpenDirectory = void (*)(int parentFd, const char* name);
extern std::atomic<BeforeOpenDirectory> beforeOpenDirectory;

// Called by every DirectoryReader in place of the getdents64 system call, with the same contract.
using ReadDirectory = long (*)(int fd, void* buffer, size_t size);
extern std::atomic<ReadDirectory> readDirectory;

// Asked before each openat() and unlinkat() of the emptying: a non-zero errno makes that attempt fail with it
// without being made.
using FailCall = int (*)(int directoryFd, const char* name);
extern std::atomic<FailCall> failCall;

// The wall clock that new .trashinfo files are aged against; null means the real one.
using Now = time_t (*)();
extern std::atomic<Now> now;

}  // namespace trash::hooks
