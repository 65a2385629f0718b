#pragma once
// Removes one item of a can (a file, or a directory with everything below it) strictly through
// descriptors: symlinks are removed, never followed; other mounts are never entered.

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/unlink_sharing.h"

namespace trash {

// Gives the directory parentFd/name u+rwx back when it is a real directory owned by owner on the volume's mount
// (never through a symlink); true when it did. errno is EACCES afterwards either way, for the caller's report.
bool GrantOwnerAccess(int parentFd, const char* name, uid_t owner, const FileIdentity& volume);

// The names of the levels being walked, back to back in blocks that never move: a deep walk costs the bytes
// of its names, and nothing is copied as it grows.
class NameStack {
public:
    // Copies name; the copy stays where it is until popped.
    const char* Push(const char* name);
    // Drops the last name pushed, which must be name.
    void Pop(const char* name);
    void Clear();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };
    static constexpr size_t kBlockSize = 16 * 1024;
    std::vector<Block> blocks_;
    Block spare_;  // the last block given up, kept so a walk going up and down at a block's edge allocates nothing
};

class TreeRemover {
public:
    // At most this many directories are held open per remover, whatever the depth (see tree_remover.cpp).
    static constexpr size_t kDefaultOpenDirectoryLimit = 48;

    // sharing (may be null) lets idle workers unlink files of big directories alongside this one.
    explicit TreeRemover(size_t openDirectoryLimit = kDefaultOpenDirectoryLimit, UnlinkSharing* sharing = nullptr);
    ~TreeRemover();
    TreeRemover(const TreeRemover&) = delete;
    TreeRemover& operator=(const TreeRemover&) = delete;

    // Removes name from the directory parentFd (type as getdents reported it, DT_UNKNOWN when not known),
    // staying on the mount of volume. True when it is gone. Otherwise as much as possible below it is removed,
    // the rest stays, and *failedPath (if still empty) gets the first item left behind, relative to parentFd.
    // Throws only what allocation throws; the remover then holds no descriptor and can be used again.
    bool Remove(int parentFd, const char* name, unsigned char type, const FileIdentity& volume,
                std::string* failedPath);

private:
    // What a directory needs beyond its place in the walk; most directories never need it.
    struct Extras {
        std::unordered_set<std::string> leftBehind;  // names that could not be removed; skipped when read again
        std::vector<std::string> retry;              // names helpers handed back, tried again by the owner
        std::string handOut;                         // names gathered for the next batch, each followed by NUL
        size_t handOutCount = 0;
        std::shared_ptr<BatchGroup> group;  // batches handed out for this directory
    };
    // One level of the walk, kept small: a deep walk holds one per level.
    struct Frame {
        UniqueFd fd;       // only for the deepest levels (see tree_remover.cpp)
        dev_t device = 0;  // identity recorded on the way down, checked when the directory is reopened
        ino_t inode = 0;
        const char* name = nullptr;               // in names_: the name in the parent's directory
        std::unique_ptr<DirectoryReader> reader;  // only while fd is open
        std::unique_ptr<Extras> extras;
        Extras& Extra();
    };
    enum class OpenResult { Opened, NotDirectory, Failed };

    bool Walk(int parentFd, const char* name, unsigned char type);
    OpenResult OpenChildDirectory(int parentFd, const char* name, UniqueFd* fd, FileIdentity* identity);
    void RemoveEntryOfTop(const DirectoryEntry& entry);
    // True when the entry waits among the top directory's files to be removed in inode order.
    bool Gather(const DirectoryEntry& entry);
    // Removes (or hands out) the files gathered, in inode order.
    void RemoveGathered();
    // Hands name out to a helper when one is wanted; false when the caller removes it itself.
    bool HandedOut(Frame& frame, const char* name);
    void HandOut(Frame& frame);
    bool Settle(Frame& frame);
    bool FinishTop(int rootParentFd);
    void Push(UniqueFd fd, const FileIdentity& identity, const char* name);
    void CloseOldest();
    // Closes the shallowest open directory but the one being read and holds at most as many from now on;
    // false when there is none to close.
    bool HoldOneFewer();
    void NoteFailure(const char* name);
    void CloseAll();
    std::unique_ptr<DirectoryReader> TakeReader(int fd);
    void ReturnReader(std::unique_ptr<DirectoryReader> reader);

    size_t openLimit_;
    UnlinkSharing* sharing_;
    std::deque<Frame> stack_;  // a deque: growing never copies the frames, and references to them stay valid
    NameStack names_;
    size_t firstOpen_ = 0;  // frames [firstOpen_, stack_.size()) hold open descriptors
    std::vector<std::unique_ptr<DirectoryReader>> spareReaders_;
    // Files of the top directory read but not removed yet, in the order read; their names back to back.
    struct Gathered {
        uint64_t inode;
        uint32_t name;  // offset in gatheredNames_
    };
    std::vector<Gathered> gathered_;
    std::string gatheredNames_;
    const FileIdentity* volume_ = nullptr;
    std::string* failedPath_ = nullptr;
    const char* rootName_ = nullptr;
    bool failed_ = false;
    uid_t self_;
};

}  // namespace trash
