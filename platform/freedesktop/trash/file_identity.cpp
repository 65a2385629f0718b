#include "platform/freedesktop/trash/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace trash {

bool IdentifyOpenFile(int fd, FileIdentity* identity) {
  struct statx status;
  unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, wanted, &status) != 0) return false;
  identity->device = makedev(status.stx_dev_major, status.stx_dev_minor);
  identity->inode = status.stx_ino;
  identity->hasMountId = (status.stx_mask & STATX_MNT_ID) != 0;
  identity->mountId = identity->hasMountId ? status.stx_mnt_id : 0;
  identity->mode = status.stx_mode;
  identity->owner = status.stx_uid;
  return true;
}

bool SameMount(const FileIdentity& a, const FileIdentity& b) {
  if (a.device != b.device) return false;
  return !(a.hasMountId && b.hasMountId) || a.mountId == b.mountId;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

}  // namespace trash
