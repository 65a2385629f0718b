/*
 * Lists an open directory through a buffer that one kernel call fills with many records. Next
 * hands them out one by one and refills when the buffer is used up; after it returns false, the
 * stored error tells a failed listing from a complete one (zero).
 */
#include "platform/freedesktop/trash/directory_reader.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/freedesktop/trash/activity.h"
#include "platform/freedesktop/trash/test_seams.h"

namespace trash {
namespace {

// The kernel's record layout for getdents64 (glibc exposes no header for it before 2.30's dirent64 use).
struct LinuxDirent64 {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    // Only the start of a longer NUL-terminated name: it begins at byte 19, right after the type,
    // though sizeof the struct is 24 with padding.
    char name[1];
};

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

long GetDirectoryEntries(int fd, void* buffer, size_t size) {
    if (hooks::ReadDirectory hook = hooks::readDirectory.load(std::memory_order_relaxed)) return hook(fd, buffer, size);
    return syscall(SYS_getdents64, fd, buffer, size);
}

}  // namespace

DirectoryReader::DirectoryReader(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

// Keeps the buffer for reuse, but does not rewind fd: reading goes on from its current offset.
void DirectoryReader::Reset(int fd) {
    fd_ = fd;
    position_ = 0;
    filled_ = 0;
    error_ = 0;
    finished_ = false;
}

bool DirectoryReader::Next(DirectoryEntry* entry) {
    for (;;) {
        if (position_ >= filled_) {
            if (finished_) return false;
            long got = GetDirectoryEntries(fd_, buffer_.get(), kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                // Makes the failure final: later calls return false without reading again.
                finished_ = true;
                return false;
            }
            if (got == 0) {
                finished_ = true;
                return false;
            }
            filled_ = static_cast<size_t>(got);
            NoteActivity();
            position_ = 0;
        }
        const char* record = buffer_.get() + position_;
        unsigned short length;
        std::memcpy(&length, record + offsetof(LinuxDirent64, length), sizeof length);
        // Advanced before the dot check, so that skipping an entry cannot loop on it.
        position_ += length;
        const char* name = record + offsetof(LinuxDirent64, name);
        if (IsDotOrDotDot(name)) continue;
        // Points into the buffer, so a later Next that refills overwrites it; callers copy names
        // they keep.
        entry->name = name;
        entry->type = static_cast<unsigned char>(record[offsetof(LinuxDirent64, type)]);
        std::memcpy(&entry->inode, record + offsetof(LinuxDirent64, inode), sizeof entry->inode);
        return true;
    }
}

}  // namespace trash
