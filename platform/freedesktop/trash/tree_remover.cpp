#include "platform/freedesktop/trash/tree_remover.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/freedesktop/trash/removal_hooks.h"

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
// and skipped, so nothing is tried twice. Memory grows with depth (a name per level), descriptors do not.

namespace trash::hooks {
std::atomic<BeforeOpenDirectory> beforeOpenDirectory{nullptr};
}

namespace trash {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerAll = S_IRWXU;

void CallBeforeOpenHook(int parentFd, const char* name) {
  if (hooks::BeforeOpenDirectory hook = hooks::beforeOpenDirectory.load(std::memory_order_relaxed)) hook(parentFd, name);
}

}  // namespace

struct TreeRemover::Frame {
  int fd = -1;
  FileIdentity identity;
  std::string name;  // name in the parent frame's directory (the removal's parent for the first frame)
  std::unique_ptr<DirectoryReader> reader;  // only while fd is open
  std::vector<std::string> leftBehind;      // names that could not be removed; skipped when read again
  std::vector<std::string> retry;           // names helpers handed back, tried again by the owner
  std::string handOut;                      // names gathered for the next batch, each followed by NUL
  size_t handOutCount = 0;
  std::shared_ptr<BatchGroup> group;        // batches handed out for this directory
};

TreeRemover::TreeRemover(size_t openDirectoryLimit, UnlinkSharing* sharing)
    : openLimit_(std::max<size_t>(openDirectoryLimit, 1)), sharing_(sharing), self_(geteuid()) {}

TreeRemover::~TreeRemover() { CloseAll(); }

bool TreeRemover::Remove(int parentFd, const char* name, unsigned char type, const FileIdentity& volume,
                         std::string* failedPath) {
  volume_ = &volume;
  failedPath_ = failedPath;
  failed_ = false;
  rootName_ = name;

  // Anything that says it is not a directory goes with a single call and no stat.
  if (type != DT_DIR) {
    if (unlinkat(parentFd, name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR) {
      NoteFailure(nullptr);
      return false;
    }
  }
  int fd;
  FileIdentity identity;
  switch (OpenChildDirectory(parentFd, name, &fd, &identity)) {
    case OpenResult::Opened:
      break;
    case OpenResult::NotDirectory:
      if (unlinkat(parentFd, name, 0) == 0 || errno == ENOENT) return true;
      NoteFailure(nullptr);
      return false;
    case OpenResult::Failed:
      if (errno == ENOENT) return true;
      NoteFailure(nullptr);
      return false;
  }

  Push(fd, identity, name);
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    DirectoryEntry entry;
    if (!top.retry.empty()) {
      std::string again = std::move(top.retry.back());
      top.retry.pop_back();
      RemoveEntryOfTop(DirectoryEntry{again.c_str(), DT_UNKNOWN});
    } else if (top.reader->Next(&entry)) {
      RemoveEntryOfTop(entry);
    } else if (Settle(top)) {
      continue;  // helpers handed names back: try them before the directory is removed
    } else if (!FinishTop(parentFd)) {
      CloseAll();
      return false;
    }
  }
  return !failed_;
}

TreeRemover::OpenResult TreeRemover::OpenChildDirectory(int parentFd, const char* name, int* fd,
                                                        FileIdentity* identity) {
  CallBeforeOpenHook(parentFd, name);
  *fd = openat(parentFd, name, kOpenDirectoryFlags);
  if (*fd < 0 && errno == EACCES && GrantOwnerAccess(parentFd, name)) *fd = openat(parentFd, name, kOpenDirectoryFlags);
  if (*fd < 0) return (errno == ENOTDIR || errno == ELOOP) ? OpenResult::NotDirectory : OpenResult::Failed;
  if (!IdentifyOpenFile(*fd, identity)) {
    int saved = errno;
    close(*fd);
    errno = saved;
    return OpenResult::Failed;
  }
  if (!SameMount(*identity, *volume_)) {
    // Something is mounted here; its contents belong to another volume and are never entered.
    close(*fd);
    errno = EXDEV;
    return OpenResult::Failed;
  }
  if (identity->owner == self_ && (identity->mode & kOwnerAll) != kOwnerAll) {
    // The user's own directory without write or search permission: its contents could not go otherwise.
    if (fchmod(*fd, (identity->mode & 07777) | kOwnerAll) == 0) identity->mode |= kOwnerAll;
  }
  return OpenResult::Opened;
}

bool TreeRemover::GrantOwnerAccess(int parentFd, const char* name) {
  int pathFd = openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (pathFd < 0) return false;
  FileIdentity identity;
  bool ours = IdentifyOpenFile(pathFd, &identity) && S_ISDIR(identity.mode) && identity.owner == self_ &&
              SameMount(identity, *volume_);
  bool granted = false;
  if (ours) {
    // fchmod() refuses O_PATH descriptors; the /proc alias reaches exactly the inode checked above.
    char alias[64];
    std::snprintf(alias, sizeof alias, "/proc/self/fd/%d", pathFd);
    granted = chmod(alias, (identity.mode & 07777) | kOwnerAll) == 0;
  }
  close(pathFd);
  errno = EACCES;
  return granted;
}

void TreeRemover::RemoveEntryOfTop(const DirectoryEntry& entry) {
  Frame& top = stack_.back();
  if (!top.leftBehind.empty() &&
      std::find(top.leftBehind.begin(), top.leftBehind.end(), entry.name) != top.leftBehind.end()) {
    return;
  }
  if (entry.type != DT_DIR) {
    if (sharing_ != nullptr && entry.type != DT_UNKNOWN && (top.handOutCount > 0 || sharing_->HelpWanted())) {
      top.handOut.append(entry.name).push_back('\0');
      if (++top.handOutCount == UnlinkSharing::kBatchSize) HandOut(top);
      return;
    }
    if (unlinkat(top.fd, entry.name, 0) == 0 || errno == ENOENT) return;
    if (errno != EISDIR) {
      NoteFailure(entry.name);
      return;
    }
  }
  int fd;
  FileIdentity identity;
  switch (OpenChildDirectory(top.fd, entry.name, &fd, &identity)) {
    case OpenResult::Opened:
      Push(fd, identity, entry.name);
      return;
    case OpenResult::NotDirectory:
      if (unlinkat(top.fd, entry.name, 0) == 0 || errno == ENOENT) return;
      NoteFailure(entry.name);
      return;
    case OpenResult::Failed:
      if (errno != ENOENT) NoteFailure(entry.name);
      return;
  }
}

void TreeRemover::HandOut(Frame& frame) {
  auto batch = std::make_unique<UnlinkBatch>();
  batch->directoryFd = fcntl(frame.fd, F_DUPFD_CLOEXEC, 0);
  if (batch->directoryFd < 0) {
    // Out of descriptors for a helper: the owner unlinks these names itself.
    for (size_t at = 0; at < frame.handOut.size(); at += std::strlen(frame.handOut.c_str() + at) + 1) {
      frame.retry.emplace_back(frame.handOut.c_str() + at);
    }
  } else {
    if (!frame.group) frame.group = std::make_shared<BatchGroup>();
    batch->names = std::move(frame.handOut);
    batch->group = frame.group;
    sharing_->Submit(std::move(batch));
  }
  frame.handOut.clear();
  frame.handOutCount = 0;
}

// Hands out what is gathered and waits (helping) until every batch of this directory is done.
// True when names came back that the owner has to try itself.
bool TreeRemover::Settle(Frame& frame) {
  if (frame.handOutCount > 0) HandOut(frame);
  if (frame.group) {
    BatchGroup& group = *frame.group;
    sharing_->WaitUntil([&group] { return group.outstanding == 0; });
    for (std::string& name : group.notRemoved) frame.retry.push_back(std::move(name));
    group.notRemoved.clear();
  }
  return !frame.retry.empty();
}

bool TreeRemover::FinishTop(int rootParentFd) {
  Frame done = std::move(stack_.back());
  stack_.pop_back();
  ReturnReader(std::move(done.reader));

  if (stack_.empty()) {
    close(done.fd);
    firstOpen_ = 0;
    if (unlinkat(rootParentFd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) NoteFailure(nullptr);
    return true;
  }

  Frame& parent = stack_.back();
  if (parent.fd < 0) {
    int up = openat(done.fd, "..", kOpenDirectoryFlags);
    FileIdentity identity;
    bool same = up >= 0 && IdentifyOpenFile(up, &identity) && SameFile(identity, parent.identity);
    close(done.fd);
    if (!same) {
      if (up >= 0) close(up);
      // The tree was rearranged under us; give up on this item rather than guess where we are.
      NoteFailure(done.name.c_str());
      return false;
    }
    parent.fd = up;
    parent.reader = TakeReader(up);
    firstOpen_ = stack_.size() - 1;
  } else {
    close(done.fd);
  }
  if (unlinkat(parent.fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) NoteFailure(done.name.c_str());
  return true;
}

void TreeRemover::Push(int fd, const FileIdentity& identity, const char* name) {
  if (stack_.size() - firstOpen_ >= openLimit_) {
    Frame& oldest = stack_[firstOpen_];
    Settle(oldest);  // helpers still use its directory; what they hand back waits in retry
    close(oldest.fd);
    oldest.fd = -1;
    ReturnReader(std::move(oldest.reader));
    ++firstOpen_;
  }
  Frame frame;
  frame.fd = fd;
  frame.identity = identity;
  frame.name = name;
  frame.reader = TakeReader(fd);
  stack_.push_back(std::move(frame));
}

void TreeRemover::NoteFailure(const char* name) {
  failed_ = true;
  if (name != nullptr && !stack_.empty()) stack_.back().leftBehind.emplace_back(name);
  if (failedPath_ == nullptr || !failedPath_->empty()) return;
  // Path of the item left behind, relative to the removal's parent directory.
  std::string path = stack_.empty() ? rootName_ : std::string();
  for (const Frame& frame : stack_) {
    if (!path.empty()) path += '/';
    path += frame.name;
  }
  if (name != nullptr && !stack_.empty()) path = path + '/' + name;
  *failedPath_ = path;
}

void TreeRemover::CloseAll() {
  for (Frame& frame : stack_) {
    if (frame.fd >= 0) close(frame.fd);
  }
  stack_.clear();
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
