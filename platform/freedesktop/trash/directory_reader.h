#pragma once
// Reads a directory straight from getdents64 into a reusable buffer: no per-entry allocation, and the
// entry type comes with the name so files can be unlinked without a stat.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trash {

struct DirectoryEntry {
    const char* name;    // valid until the next call to Next()
    unsigned char type;  // DT_* value; DT_UNKNOWN when the file system does not say
    uint64_t inode = 0;  // d_ino: the order of removal (see tree_remover.cpp); 0 when not read from a directory
};

class DirectoryReader {
public:
    static constexpr size_t kBufferSize = 64 * 1024;

    // Reads from fd (a directory opened for reading; not owned) starting at its current offset.
    explicit DirectoryReader(int fd);

    // Starts over on another directory, keeping the buffer.
    void Reset(int fd);

    // Next entry other than "." and ".."; false at the end or on error (then error() is the errno).
    bool Next(DirectoryEntry* entry);
    int error() const { return error_; }

private:
    int fd_;
    std::unique_ptr<char[]> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    int error_ = 0;
    bool finished_ = false;
};

}  // namespace trash
