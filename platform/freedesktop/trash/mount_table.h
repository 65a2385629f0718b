#pragma once
// The mounted file systems as the kernel lists them in /proc/self/mountinfo.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trash {

struct MountEntry {
    uint64_t mountId = 0;  // the kernel's id of this mount (as statx and name_to_handle_at report it)
    unsigned major = 0;    // device numbers as the kernel states them for this mount
    unsigned minor = 0;
    std::string root;        // directory of the file system that is mounted (decoded)
    std::string mountPoint;  // where it is mounted (decoded)
    std::string fsType;
    std::string source;  // device or server, decoded
};

// Turns the kernel's octal escapes (\040 space, \011 tab, \012 newline, \134 backslash) back into bytes;
// anything that is not a complete escape is kept as written.
std::string DecodeMountField(std::string_view field);

// Parses mountinfo text line by line; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Reads and parses a mountinfo file; false (and an empty list) when it cannot be read.
bool ReadMountInfo(const std::string& path, std::vector<MountEntry>* mounts);

// True for kernel pseudo file systems that never hold user files (proc, sysfs, cgroup, ...); these are never opened.
bool IsPseudoFileSystem(std::string_view fsType);

}  // namespace trash
