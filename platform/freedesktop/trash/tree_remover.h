#pragma once
// Removes one item of a can (a file, or a directory with everything below it) strictly through
// descriptors: symlinks are removed, never followed; other mounts are never entered.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/unlink_sharing.h"

namespace trash {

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
  bool Remove(int parentFd, const char* name, unsigned char type, const FileIdentity& volume, std::string* failedPath);

 private:
  struct Frame;
  enum class OpenResult { Opened, NotDirectory, Failed };

  OpenResult OpenChildDirectory(int parentFd, const char* name, int* fd, FileIdentity* identity);
  bool GrantOwnerAccess(int parentFd, const char* name);
  void RemoveEntryOfTop(const DirectoryEntry& entry);
  void HandOut(Frame& frame);
  bool Settle(Frame& frame);
  bool FinishTop(int rootParentFd);
  void Push(int fd, const FileIdentity& identity, const char* name);
  void NoteFailure(const char* name);
  void CloseAll();
  std::unique_ptr<DirectoryReader> TakeReader(int fd);
  void ReturnReader(std::unique_ptr<DirectoryReader> reader);

  size_t openLimit_;
  UnlinkSharing* sharing_;
  std::vector<Frame> stack_;
  size_t firstOpen_ = 0;  // frames [firstOpen_, stack_.size()) hold open descriptors
  std::vector<std::unique_ptr<DirectoryReader>> spareReaders_;
  const FileIdentity* volume_ = nullptr;
  std::string* failedPath_ = nullptr;
  std::string rootName_;
  bool failed_ = false;
  uid_t self_;
};

}  // namespace trash
