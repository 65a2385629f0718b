#pragma once
// What the engine needs to know about an open file: which file it is, on which mount, whose, what mode.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

namespace trash {

// The roots of every mount of one file system, by inode, as the mount table listed them when the set was made.
struct MountRoots {
    dev_t device = 0;
    std::set<ino_t> inodes;
};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t mountId = 0;
    bool hasMountId = false;  // from statx (Linux 5.8) or else name_to_handle_at (file systems with file handles)
    mode_t mode = 0;
    uid_t owner = 0;
    // Only on a volume that has no mount id: where its file system is mounted (again), so that a bind mount of the
    // same file system inside a can is still recognised. Null there means the table could not be read.
    std::shared_ptr<const MountRoots> mountRoots;
};

// Identity of the file fd refers to (any descriptor, O_PATH too); false with errno set on failure.
bool IdentifyOpenFile(int fd, FileIdentity* identity);

// IdentifyOpenFile for the directory a walk starts from; without a mount id it also takes a snapshot of where
// that file system is mounted (for SameMount).
bool IdentifyVolume(int fd, FileIdentity* volume);

// True when a directory to be entered is on the mount of volume: same device, and the same mount id when both
// are known (which also catches a bind mount of the same file system). Without mount ids, false when the
// directory is the root of any mount of that file system or when the volume has no table to tell by.
bool SameMount(const FileIdentity& entered, const FileIdentity& volume);

// True when both name the same file (device and inode).
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace trash
