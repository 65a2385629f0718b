#include "platform/freedesktop/trash/tree_remover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/freedesktop/trash/test_seams.h"

// How deep trees are removed without recursion and without running out of descriptors:
//
// The walk keeps an explicit stack with one frame per directory from the removed item down to the
// directory being emptied. Each frame records the directory's device and inode. Only the deepest
// openLimit_ frames keep their descriptor (and read buffer); when a push would exceed that, the
// shallowest open frame is closed. When a directory is finished and its parent's descriptor was closed,
// the parent is reopened from the child with openat(child, "..") and accepted only if its device and
// inode are those recorded on the way down; a mismatch means someone moved the directory, and the walk
// stops there with a failure instead of deleting in an unknown place. A reopened directory is read again
// from its start: everything already removed is gone, and the names that failed are remembered per frame
// and skipped, so nothing is tried twice. Memory grows with depth by a small frame and the level's name;
// a path is put together only to report a failure.
//
// The files of a big directory go in the order of their inode numbers, not in the order the directory lists them
// (on ext4 the order of its name hashes, which scatters them over the inode table): consecutive unlinks then
// change the same inode table blocks, which the journal takes in once per transaction. Measured on a loop-mounted
// ext4 without discard, 100,000 files go in 2.7-2.9 s sorted against 3.8-4.0 s in listing order, with 10% less
// system time (a small batch keeps its order: see kSortFrom). The files read are gathered up to kGatherLimit (and
// kGatherBytes of names: a bounded batch, whatever the directory holds) and removed when that is full, when a directory
// comes (it is descended into after the files before it are gone, so only the top directory ever has a batch), and at
// the end of the listing.

namespace trash {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerAll = S_IRWXU;
// The batch of files removed in inode order: most of the gain of sorting a whole big directory (a batch of a
// third of 100,000 files gave 3.1 s of the 2.8 s of a full sort, a batch of 8,192 3.5-3.7 s), about a megabyte.
constexpr size_t kGatherLimit = 32768;
constexpr size_t kGatherBytes = 1u << 20;
// A smaller batch goes in the order it was listed. Each unlink first finds its name in the directory's leaf block,
// and in listing order that is the block's first live entry, while in inode order it is anywhere in it: for folders
// of 1,000 files on the root file system, sorting cost 6% more system time than listing order (rm -rf's) and gained
// nothing on the journal-bound ext4, where the inode table blocks such a folder spans fit in one transaction anyway;
// from about 5,000 files the two orders cost the same, and at 100,000 sorting is a fifth faster.
constexpr size_t kSortFrom = 4096;
// Out of descriptors with none of its own to give back, an open is tried again after 1, 2, 4, ... 64 ms (127 ms in
// all).
constexpr std::chrono::milliseconds kDescriptorWait{1};
constexpr std::chrono::milliseconds kDescriptorWaitMax{64};

void CallBeforeOpenHook(int parentFd, const char* name) {
    if (hooks::BeforeOpenDirectory hook = hooks::beforeOpenDirectory.load(std::memory_order_relaxed))
        hook(parentFd, name);
}

}  // namespace

const char* NameStack::Push(const char* name) {
    const size_t length = std::strlen(name) + 1;
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < length) {
        Block block;
        if (spare_.size >= length) {
            block = std::move(spare_);
            spare_ = Block();
        } else {
            block.size = std::max(kBlockSize, length);
            block.bytes = std::make_unique<char[]>(block.size);
        }
        block.used = 0;
        blocks_.push_back(std::move(block));
    }
    Block& last = blocks_.back();
    char* copy = last.bytes.get() + last.used;
    std::memcpy(copy, name, length);
    last.used += length;
    return copy;
}

void NameStack::Pop(const char* name) {
    Block& last = blocks_.back();
    last.used = static_cast<size_t>(name - last.bytes.get());
    if (last.used == 0) {
        spare_ = std::move(last);
        blocks_.pop_back();
    }
}

void NameStack::Clear() {
    if (!blocks_.empty()) spare_ = std::move(blocks_.front());
    blocks_.clear();
}

TreeRemover::Extras& TreeRemover::Frame::Extra() {
    if (!extras) extras = std::make_unique<Extras>();
    return *extras;
}

TreeRemover::TreeRemover(size_t openDirectoryLimit, UnlinkSharing* sharing)
    : openLimit_(std::max<size_t>(openDirectoryLimit, 1)), sharing_(sharing), self_(geteuid()) {}

TreeRemover::~TreeRemover() { CloseAll(); }

bool TreeRemover::Remove(int parentFd, const char* name, unsigned char type, const FileIdentity& volume,
                         std::string* failedPath) {
    volume_ = &volume;
    failedPath_ = failedPath;
    failed_ = false;
    rootName_ = name;
    try {
        return Walk(parentFd, name, type);
    } catch (...) {
        CloseAll();  // batches already handed out stay with the helpers, which hold their own descriptors
        throw;
    }
}

bool TreeRemover::Walk(int parentFd, const char* name, unsigned char type) {
    // Anything that says it is not a directory goes with a single call and no stat.
    if (type != DT_DIR) {
        if (UnlinkAt(parentFd, name, 0) == 0 || errno == ENOENT) return true;
        if (errno != EISDIR) {
            NoteFailure(nullptr);
            return false;
        }
    }
    UniqueFd fd;
    FileIdentity identity;
    switch (OpenChildDirectory(parentFd, name, &fd, &identity)) {
        case OpenResult::Opened:
            break;
        case OpenResult::NotDirectory:
            if (UnlinkAt(parentFd, name, 0) == 0 || errno == ENOENT) return true;
            NoteFailure(nullptr);
            return false;
        case OpenResult::Failed:
            if (errno == ENOENT) return true;
            NoteFailure(nullptr);
            return false;
    }

    Push(std::move(fd), identity, name);
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        DirectoryEntry entry;
        if (top.extras && !top.extras->retry.empty()) {
            std::string again = std::move(top.extras->retry.back());
            top.extras->retry.pop_back();
            RemoveEntryOfTop(DirectoryEntry{again.c_str(), DT_UNKNOWN});
        } else if (top.reader->Next(&entry)) {
            if (!Gather(entry)) {
                RemoveGathered();  // the files before it first: a directory is walked into at once
                RemoveEntryOfTop(entry);
            }
        } else if (!gathered_.empty()) {
            RemoveGathered();
        } else if (Settle(top)) {
            continue;  // helpers handed names back: try them before the directory is removed
        } else if (!FinishTop(parentFd)) {
            CloseAll();
            return false;
        }
    }
    return !failed_;
}

TreeRemover::OpenResult TreeRemover::OpenChildDirectory(int parentFd, const char* name, UniqueFd* fd,
                                                        FileIdentity* identity) {
    CallBeforeOpenHook(parentFd, name);
    *fd = UniqueFd(OpenAt(parentFd, name, kOpenDirectoryFlags));
    // Out of descriptors (the limit is shared with other threads and whatever else the process holds): give back
    // the shallowest directory held, for good, and try again, down to the one being read.
    while (!fd->valid() && (errno == EMFILE || errno == ENFILE) && HoldOneFewer()) {
        *fd = UniqueFd(OpenAt(parentFd, name, kOpenDirectoryFlags));
    }
    // Nothing of ours left to give back (the item's own directory, say): the other removal threads, the helpers and
    // the rest of the system give theirs back within moments, so wait a little, a few times, before it counts as
    // failed.
    for (auto wait = kDescriptorWait;
         !fd->valid() && (errno == EMFILE || errno == ENFILE) && wait <= kDescriptorWaitMax; wait *= 2) {
        std::this_thread::sleep_for(wait);
        *fd = UniqueFd(OpenAt(parentFd, name, kOpenDirectoryFlags));
    }
    if (!fd->valid() && errno == EACCES && GrantOwnerAccess(parentFd, name, self_, *volume_)) {
        *fd = UniqueFd(OpenAt(parentFd, name, kOpenDirectoryFlags));
    }
    if (!fd->valid()) return (errno == ENOTDIR || errno == ELOOP) ? OpenResult::NotDirectory : OpenResult::Failed;
    if (!IdentifyOpenFile(fd->get(), identity)) {
        fd->reset();
        return OpenResult::Failed;
    }
    if (!SameMount(*identity, *volume_)) {
        // Something is mounted here; its contents belong to another volume and are never entered.
        fd->reset();
        errno = EXDEV;
        return OpenResult::Failed;
    }
    if (identity->owner == self_ && (identity->mode & kOwnerAll) != kOwnerAll) {
        // The user's own directory without write or search permission: its contents could not go otherwise.
        if (fchmod(fd->get(), (identity->mode & 07777) | kOwnerAll) == 0) identity->mode |= kOwnerAll;
    }
    return OpenResult::Opened;
}

bool GrantOwnerAccess(int parentFd, const char* name, uid_t owner, const FileIdentity& volume) {
    UniqueFd pathFd(OpenAt(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!pathFd.valid()) return false;
    FileIdentity identity;
    bool ours = IdentifyOpenFile(pathFd.get(), &identity) && S_ISDIR(identity.mode) && identity.owner == owner &&
                SameMount(identity, volume);
    bool granted = false;
    if (ours) {
        // fchmod() refuses O_PATH descriptors; the /proc alias reaches exactly the inode checked above.
        char alias[64];
        std::snprintf(alias, sizeof alias, "/proc/self/fd/%d", pathFd.get());
        granted = chmod(alias, (identity.mode & 07777) | kOwnerAll) == 0;
    }
    errno = EACCES;
    return granted;
}

bool TreeRemover::Gather(const DirectoryEntry& entry) {
    if (entry.type == DT_DIR || entry.type == DT_UNKNOWN) return false;
    Frame& top = stack_.back();
    if (top.extras && !top.extras->leftBehind.empty() && top.extras->leftBehind.count(entry.name) != 0) return true;
    const size_t offset = gatheredNames_.size();
    gatheredNames_.append(entry.name).push_back('\0');
    try {
        gathered_.push_back(Gathered{entry.inode, static_cast<uint32_t>(offset)});
    } catch (...) {
        gatheredNames_.resize(offset);
        throw;
    }
    if (gathered_.size() >= kGatherLimit || gatheredNames_.size() >= kGatherBytes) RemoveGathered();
    return true;
}

void TreeRemover::RemoveGathered() {
    if (gathered_.empty()) return;
    if (gathered_.size() >= kSortFrom)
        std::sort(gathered_.begin(), gathered_.end(),
                  [](const Gathered& a, const Gathered& b) { return a.inode < b.inode; });
    Frame& top = stack_.back();
    for (const Gathered& file : gathered_) {
        const char* name = gatheredNames_.c_str() + file.name;
        if (HandedOut(top, name)) continue;
        if (UnlinkAt(top.fd.get(), name, 0) == 0 || errno == ENOENT) continue;
        if (errno == EISDIR) {
            top.Extra().retry.emplace_back(name);  // a directory by now: walked into once the batch is done
        } else {
            NoteFailure(name);
        }
    }
    gathered_.clear();
    gatheredNames_.clear();
}

bool TreeRemover::HandedOut(Frame& frame, const char* name) {
    if (sharing_ == nullptr || !((frame.extras && frame.extras->handOutCount > 0) || sharing_->HelpWanted())) {
        return false;
    }
    Extras& extras = frame.Extra();
    extras.handOut.append(name).push_back('\0');
    if (++extras.handOutCount == UnlinkSharing::kBatchSize) HandOut(frame);
    return true;
}

void TreeRemover::RemoveEntryOfTop(const DirectoryEntry& entry) {
    Frame& top = stack_.back();
    if (top.extras && !top.extras->leftBehind.empty() && top.extras->leftBehind.count(entry.name) != 0) return;
    if (entry.type != DT_DIR) {
        if (entry.type != DT_UNKNOWN && HandedOut(top, entry.name)) return;
        if (UnlinkAt(top.fd.get(), entry.name, 0) == 0 || errno == ENOENT) return;
        if (errno != EISDIR) {
            NoteFailure(entry.name);
            return;
        }
    }
    UniqueFd fd;
    FileIdentity identity;
    switch (OpenChildDirectory(top.fd.get(), entry.name, &fd, &identity)) {
        case OpenResult::Opened:
            Push(std::move(fd), identity, entry.name);
            return;
        case OpenResult::NotDirectory:
            if (UnlinkAt(top.fd.get(), entry.name, 0) == 0 || errno == ENOENT) return;
            NoteFailure(entry.name);
            return;
        case OpenResult::Failed:
            if (errno != ENOENT) NoteFailure(entry.name);
            return;
    }
}

void TreeRemover::HandOut(Frame& frame) {
    Extras& extras = *frame.extras;
    auto batch = std::make_unique<UnlinkBatch>();
    batch->directoryFd = UniqueFd(fcntl(frame.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!batch->directoryFd.valid()) {
        // Out of descriptors for a helper: the owner unlinks these names itself.
        for (size_t at = 0; at < extras.handOut.size(); at += std::strlen(extras.handOut.c_str() + at) + 1) {
            extras.retry.emplace_back(extras.handOut.c_str() + at);
        }
    } else {
        if (!extras.group) extras.group = std::make_shared<BatchGroup>();
        batch->names = std::move(extras.handOut);
        batch->group = extras.group;
        sharing_->Submit(std::move(batch));
    }
    extras.handOut.clear();
    extras.handOutCount = 0;
}

// Hands out what is gathered and waits (helping) until every batch of this directory is done.
// True when names came back that the owner has to try itself.
bool TreeRemover::Settle(Frame& frame) {
    if (!frame.extras) return false;
    Extras& extras = *frame.extras;
    if (extras.handOutCount > 0) HandOut(frame);
    if (extras.group) {
        BatchGroup& group = *extras.group;
        sharing_->WaitUntil([&group] { return group.outstanding == 0; });
        for (std::string& name : group.notRemoved) extras.retry.push_back(std::move(name));
        group.notRemoved.clear();
    }
    return !extras.retry.empty();
}

bool TreeRemover::FinishTop(int rootParentFd) {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    ReturnReader(std::move(done.reader));
    const char* name = done.name;  // stays in names_ until popped below

    if (stack_.empty()) {
        done.fd.reset();
        firstOpen_ = 0;
        if (UnlinkAt(rootParentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) NoteFailure(nullptr);
        names_.Pop(name);
        return true;
    }

    Frame& parent = stack_.back();
    if (!parent.fd.valid()) {
        UniqueFd up(OpenAt(done.fd.get(), "..", kOpenDirectoryFlags));
        FileIdentity identity;
        bool same = up.valid() && IdentifyOpenFile(up.get(), &identity) && identity.device == parent.device &&
                    identity.inode == parent.inode;
        done.fd.reset();
        if (!same) {
            // The tree was rearranged under us; give up on this item rather than guess where we are.
            NoteFailure(name);
            names_.Pop(name);
            return false;
        }
        parent.fd = std::move(up);
        parent.reader = TakeReader(parent.fd.get());
        firstOpen_ = stack_.size() - 1;
    } else {
        done.fd.reset();
    }
    if (UnlinkAt(parent.fd.get(), name, AT_REMOVEDIR) != 0 && errno != ENOENT) NoteFailure(name);
    names_.Pop(name);
    return true;
}

void TreeRemover::CloseOldest() {
    Frame& oldest = stack_[firstOpen_];
    Settle(oldest);  // helpers still use its directory; what they hand back waits in retry
    oldest.fd.reset();
    ReturnReader(std::move(oldest.reader));
    if (oldest.extras && oldest.extras->leftBehind.empty() && oldest.extras->retry.empty()) oldest.extras.reset();
    ++firstOpen_;
}

bool TreeRemover::HoldOneFewer() {
    const size_t open = stack_.size() - firstOpen_;
    if (open < 2) return false;  // the top is the directory being read: it stays
    CloseOldest();
    openLimit_ = open - 1;
    errno = EMFILE;
    return true;
}

void TreeRemover::Push(UniqueFd fd, const FileIdentity& identity, const char* name) {
    if (stack_.size() - firstOpen_ >= openLimit_) CloseOldest();
    Frame frame;
    frame.device = identity.device;
    frame.inode = identity.inode;
    frame.reader = TakeReader(fd.get());
    frame.fd = std::move(fd);
    frame.name = names_.Push(name);
    try {
        stack_.push_back(std::move(frame));
    } catch (...) {
        names_.Pop(frame.name);
        throw;
    }
}

void TreeRemover::NoteFailure(const char* name) {
    failed_ = true;
    if (name != nullptr && !stack_.empty()) stack_.back().Extra().leftBehind.emplace(name);
    if (failedPath_ == nullptr || !failedPath_->empty()) return;
    // Path of the item left behind, relative to the removal's parent directory.
    std::string path = stack_.empty() ? std::string(rootName_) : std::string();
    for (const Frame& frame : stack_) {
        if (!path.empty()) path += '/';
        path += frame.name;
    }
    if (name != nullptr && !stack_.empty()) path.append("/").append(name);
    *failedPath_ = std::move(path);
}

void TreeRemover::CloseAll() {
    gathered_.clear();
    gatheredNames_.clear();
    stack_.clear();
    names_.Clear();
    firstOpen_ = 0;
}

std::unique_ptr<DirectoryReader> TreeRemover::TakeReader(int fd) {
    if (spareReaders_.empty()) return std::make_unique<DirectoryReader>(fd);
    std::unique_ptr<DirectoryReader> reader = std::move(spareReaders_.back());
    spareReaders_.pop_back();
    reader->Reset(fd);
    return reader;
}

void TreeRemover::ReturnReader(std::unique_ptr<DirectoryReader> reader) {
    if (reader) spareReaders_.push_back(std::move(reader));
}

}  // namespace trash
