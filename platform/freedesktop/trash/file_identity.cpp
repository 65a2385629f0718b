#include "platform/freedesktop/trash/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstddef>

#include "platform/freedesktop/trash/activity.h"
#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/test_seams.h"

namespace trash {
std::atomic<uint64_t> gActivity{0};

namespace {

// name_to_handle_at() reports the mount id even when the handle does not fit (EOVERFLOW); it has done so since
// Linux 2.6.39, long before statx learnt it. File systems without file handles answer EOPNOTSUPP.
bool MountIdFromHandle(int fd, uint64_t* mountId) {
    alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int id = -1;
    if (name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) != 0 && errno != EOVERFLOW) return false;
    if (id < 0) return false;
    *mountId = static_cast<uint64_t>(id);
    return true;
}

}  // namespace

bool IdentifyOpenFile(int fd, FileIdentity* identity) {
    struct statx status;
    unsigned wanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MNT_ID;
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, wanted, &status) != 0) return false;
    NoteActivity();
    const unsigned hidden = hooks::hiddenMountIdSources.load(std::memory_order_relaxed);
    identity->device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity->inode = status.stx_ino;
    identity->hasMountId = (status.stx_mask & STATX_MNT_ID) != 0 && (hidden & hooks::kHideStatxMountId) == 0;
    identity->mountId = identity->hasMountId ? status.stx_mnt_id : 0;
    if (!identity->hasMountId && (hidden & hooks::kHideHandleMountId) == 0) {
        identity->hasMountId = MountIdFromHandle(fd, &identity->mountId);
    }
    identity->mode = status.stx_mode;
    identity->owner = status.stx_uid;
    return true;
}

bool IdentifyVolume(int fd, FileIdentity* volume) {
    if (!IdentifyOpenFile(fd, volume)) return false;
    volume->mountRoots.reset();
    if (volume->hasMountId) return true;
    // Race left open: a mount made (or a path in the table swapped) after this snapshot is not known to it, so
    // a bind mount of the same file system placed inside the can during the emptying can still be entered.
    // Kernels that give mount ids (statx or file handles) are not exposed to it.
    std::vector<MountEntry> mounts;
    if (!ReadMountInfo("/proc/self/mountinfo", &mounts)) return true;
    auto roots = std::make_shared<MountRoots>();
    roots->device = volume->device;
    for (const MountEntry& mount : mounts) {
        if (makedev(mount.major, mount.minor) != volume->device) continue;
        struct stat status;
        if (stat(mount.mountPoint.c_str(), &status) == 0 && status.st_dev == volume->device) {
            roots->inodes.insert(status.st_ino);
        }
    }
    volume->mountRoots = std::move(roots);
    return true;
}

bool SameMount(const FileIdentity& entered, const FileIdentity& volume) {
    if (entered.device != volume.device) return false;
    if (entered.hasMountId && volume.hasMountId) return entered.mountId == volume.mountId;
    // Without mount ids the device alone cannot tell a bind mount of this same file system: a directory that is
    // the root of any of its mounts is taken for one and never entered.
    return volume.mountRoots != nullptr && volume.mountRoots->device == entered.device &&
           volume.mountRoots->inodes.count(entered.inode) == 0;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

}  // namespace trash
