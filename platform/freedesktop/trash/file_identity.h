#pragma once
// What the engine needs to know about an open file: which file it is, on which mount, whose, what mode.

#include <sys/types.h>

#include <cstdint>

namespace trash {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t mountId = 0;
  bool hasMountId = false;  // kernels before 5.8 do not report mount ids
  mode_t mode = 0;
  uid_t owner = 0;
};

// Identity of the file fd refers to (any descriptor, O_PATH too); false with errno set on failure.
bool IdentifyOpenFile(int fd, FileIdentity* identity);

// True when both are on the same mount: same device, and the same mount id when both are known (which
// also catches a bind mount of the same file system).
bool SameMount(const FileIdentity& a, const FileIdentity& b);

// True when both name the same file (device and inode).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace trash
