// The cans of one place: the home trash, or on one real mounted file system $topdir/.Trash/$uid and
// $topdir/.Trash-$uid, each accepted only under the ownership and symlink rules that keep another
// user from steering our deletions.

#include "platform/freedesktop/trash/can_finder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/test_seams.h"

namespace trash {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A volume's top directory is only looked into (fstatat, openat of its .Trash): that takes search permission,
// not read permission, so a root of mode 0711 (or a 0700 root of someone else's, which is then looked into
// no further) opens all the same.
constexpr int kPathDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::string JoinPath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

bool IsUnder(const std::string& path, const std::string& directory) {
    if (directory == "/") return true;
    return path.compare(0, directory.size(), directory) == 0 &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

// The path as it stands, every component a real directory: a symlink anywhere in it fails (ELOOP or ENOTDIR).
// The descriptor is a path only (O_PATH).
UniqueFd OpenWithoutSymlinks(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return UniqueFd();
    }
    if (!hooks::noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kPathDirectoryFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        UniqueFd fd(static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)));
        if (fd.valid() || errno != ENOSYS) return fd;
    }
    // No openat2 (before Linux 5.6): one component at a time, none of them followed if it is a symlink.
    UniqueFd directory(open("/", kPathDirectoryFlags));
    size_t start = 1;
    while (directory.valid() && start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {  // the table lists mount points canonical; anything else is not trusted
            errno = EINVAL;
            return UniqueFd();
        }
        // With O_PATH, O_NOFOLLOW would open a symlink itself; O_DIRECTORY then refuses it (ENOTDIR).
        directory = UniqueFd(openat(directory.get(), component.c_str(), kPathDirectoryFlags | O_NOFOLLOW));
    }
    return directory;
}

// True when the directory open at fd (identity is its own) is the root of its mount.
bool IsMountRoot(int fd, const FileIdentity& identity, const std::string& mountPoint) {
    struct statx status;
    const bool statxHidden =
        (hooks::hiddenMountIdSources.load(std::memory_order_relaxed) & hooks::kHideStatxMountId) != 0;
    if (!statxHidden && statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    if (mountPoint == "/") return true;  // ".." of the root is the root itself
    UniqueFd parent(openat(fd, "..", kPathDirectoryFlags));
    if (!parent.valid()) return false;
    FileIdentity above;
    if (!IdentifyOpenFile(parent.get(), &above)) return false;
    // By mount ids first: a btrfs subvolume inside the mount has a device of its own, yet is no mount root.
    if (above.hasMountId && identity.hasMountId) return above.mountId != identity.mountId;
    // Without mount ids a bind mount's root cannot be told from a directory under it on the same file system;
    // the path was still resolved without symlinks and its device is the line's.
    return true;
}

// Without mount ids, a mount point that leads to another device than its line names: true when the table now has
// a mount of that device at the mount point or above it, which covers the line's mount (or shows where it was
// before it went). Otherwise it cannot be told from that very mount under a device of its own (each btrfs
// subvolume has one).
bool CoveredByAnother(const std::string& mountPoint, dev_t found) {
    std::vector<MountEntry> mounts;
    if (!ReadMountInfo("/proc/self/mountinfo", &mounts)) return false;
    for (const MountEntry& mount : mounts) {
        if (makedev(mount.major, mount.minor) == found && IsUnder(mountPoint, mount.mountPoint)) return true;
    }
    return false;
}

}  // namespace

std::string DataHome(const Environment& env) {
    if (!env.xdgDataHome.empty() && env.xdgDataHome[0] == '/') return env.xdgDataHome;
    if (env.home.empty() || env.home[0] != '/') return "";
    return JoinPath(env.home, ".local/share");
}

std::string HomeCanPath(const Environment& env) {
    std::string dataHome = DataHome(env);
    return dataHome.empty() ? "" : JoinPath(dataHome, "Trash");
}

HomeCanLookup FindHomeCan(const Environment& env, const dev_t* device, Can* can) {
    std::string path = HomeCanPath(env);
    if (path.empty()) return HomeCanLookup::Absent;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return HomeCanLookup::Absent;
        *can = Can{path, 0, 0, CanKind::Home};
        return HomeCanLookup::Failed;
    }
    if (S_ISLNK(status.st_mode)) {
        // The user's own link in the user's own data directory (to keep the Trash on a bigger disk, say): the
        // tools that trash through it follow it, and so does the emptying, to the real directory. A volume's
        // .Trash, which anyone may have made, is never followed. Inside the can nothing is followed either; the
        // can's identity, taken here, is checked again when it is opened for the emptying, and it must be the
        // user's own.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) == nullptr) {
            if (errno == ENOENT) return HomeCanLookup::Absent;  // a dangling link: nothing trashed there
            *can = Can{path, 0, 0, CanKind::Home};
            return HomeCanLookup::Failed;
        }
        path = resolved;
        if (lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) return HomeCanLookup::Absent;
            *can = Can{path, 0, 0, CanKind::Home};
            return HomeCanLookup::Failed;
        }
    }
    if (!S_ISDIR(status.st_mode) || (device != nullptr && status.st_dev != *device)) return HomeCanLookup::Absent;
    *can = Can{path, status.st_dev, status.st_ino, CanKind::Home};
    return HomeCanLookup::Found;
}

VolumeLookup FindFileSystemCans(const std::vector<MountEntry>& places, uid_t uid, const dev_t* device,
                                const std::function<bool(const MountEntry&)>& answers,
                                const std::function<void()>& reached, std::vector<Can>* cans) {
    bool failed = false;  // a place that could not be looked at: never taken for one with nothing in it
    for (const MountEntry& mount : places) {
        if (answers && !answers(mount)) return VolumeLookup::Silent;
        UniqueFd top;
        switch (OpenMountRoot(mount, &top)) {
            case MountRootLookup::Opened:
                break;
            case MountRootLookup::Elsewhere:
            case MountRootLookup::Unsearchable:  // this user cannot have trashed anything through it
                continue;
            case MountRootLookup::Failed:
                failed = true;
                continue;
        }
        if (reached) reached();
        std::vector<Can> found;
        if (!FindVolumeCans(top.get(), mount.mountPoint, uid, &found)) return VolumeLookup::Failed;
        for (Can& can : found) {
            if (device == nullptr || can.device == *device) cans->push_back(std::move(can));
        }
        return VolumeLookup::Found;
    }
    return failed ? VolumeLookup::Failed : VolumeLookup::Absent;
}

MountRootLookup OpenMountRoot(const MountEntry& mount, UniqueFd* top) {
    top->reset();
    UniqueFd fd = OpenWithoutSymlinks(mount.mountPoint);
    if (!fd.valid()) {
        if (errno == ENOENT) return MountRootLookup::Elsewhere;
        return errno == EACCES ? MountRootLookup::Unsearchable : MountRootLookup::Failed;
    }
    FileIdentity identity;
    if (!IdentifyOpenFile(fd.get(), &identity)) return MountRootLookup::Failed;
    if (identity.hasMountId) {
        // The mount id names the mount whatever device its file system shows: for a btrfs volume the table
        // gives the file system's device, stat the anonymous one of the subvolume mounted (0:45 against 0:46).
        if (identity.mountId != mount.mountId) return MountRootLookup::Elsewhere;
    } else if (identity.device != makedev(mount.major, mount.minor)) {
        if (CoveredByAnother(mount.mountPoint, identity.device)) return MountRootLookup::Elsewhere;
        errno = EXDEV;
        return MountRootLookup::Failed;  // maybe that mount after all: not reached, never taken for empty
    }
    if (!IsMountRoot(fd.get(), identity, mount.mountPoint)) return MountRootLookup::Elsewhere;
    *top = std::move(fd);
    return MountRootLookup::Opened;
}

bool FindVolumeCans(int top, const std::string& topDir, uid_t uid, std::vector<Can>* cans) {
    // Nothing there, something else there (ELOOP: a symlink; ENOTDIR), or nothing this user may search: each
    // an answer. Any other error (EIO, ...) leaves the question open.
    auto answered = [] { return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES; };
    struct stat topStatus;
    if (fstat(top, &topStatus) != 0) return false;
    const std::string uidName = std::to_string(uid);
    std::vector<Can> found;

    // $topdir/.Trash is shared by all users: only a real sticky directory keeps others from replacing our
    // $uid folder, and the folder itself must be ours and real.
    // Only searched too: a .Trash of mode 1733 keeps whose cans are there from being listed, not ours from being used.
    // (With O_PATH, O_NOFOLLOW opens a symlink itself, which O_DIRECTORY then refuses: ENOTDIR.)
    UniqueFd shared(openat(top, ".Trash", kPathDirectoryFlags | O_NOFOLLOW));
    if (!shared.valid() && !answered()) return false;
    if (shared.valid()) {
        struct stat sharedStatus;
        struct stat canStatus;
        if (fstat(shared.get(), &sharedStatus) != 0) return false;
        if ((sharedStatus.st_mode & S_ISVTX) != 0 && sharedStatus.st_dev == topStatus.st_dev) {
            if (fstatat(shared.get(), uidName.c_str(), &canStatus, AT_SYMLINK_NOFOLLOW) != 0) {
                if (!answered()) return false;
            } else if (S_ISDIR(canStatus.st_mode) && canStatus.st_uid == uid && canStatus.st_dev == topStatus.st_dev) {
                found.push_back(Can{JoinPath(JoinPath(topDir, ".Trash"), uidName), canStatus.st_dev, canStatus.st_ino,
                                    CanKind::VolumeShared});
            }
        }
    }

    const std::string privateName = ".Trash-" + uidName;
    struct stat canStatus;
    if (fstatat(top, privateName.c_str(), &canStatus, AT_SYMLINK_NOFOLLOW) != 0) {
        if (!answered()) return false;
    } else if (S_ISDIR(canStatus.st_mode) && canStatus.st_uid == uid && canStatus.st_dev == topStatus.st_dev) {
        found.push_back(Can{JoinPath(topDir, privateName), canStatus.st_dev, canStatus.st_ino, CanKind::VolumePrivate});
    }
    cans->insert(cans->end(), found.begin(), found.end());
    return true;
}

std::vector<std::vector<MountEntry>> CandidateMounts(const Environment& env, const std::string* rootReal,
                                                     dev_t rootDevice) {
    std::vector<MountEntry> mounts;
    ReadMountInfo(env.mountInfoPath, &mounts);
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts) {
        if (IsPseudoFileSystem(mount.fsType) || mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
        if (rootReal != nullptr && IsUnder(*rootReal, mount.mountPoint) &&
            (holder == nullptr || mount.mountPoint.size() >= holder->mountPoint.size())) {
            holder = &mount;
        }
    }
    std::vector<std::vector<MountEntry>> groups;
    std::map<std::pair<std::pair<unsigned, unsigned>, std::string>, size_t> groupOf;
    for (const MountEntry& mount : mounts) {
        if (IsPseudoFileSystem(mount.fsType) || mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
        if (rootReal != nullptr && &mount != holder &&
            (mount.major != major(rootDevice) || mount.minor != minor(rootDevice))) {
            continue;
        }
        auto [found, added] = groupOf.insert({{{mount.major, mount.minor}, mount.root}, groups.size()});
        if (added) groups.emplace_back();
        groups[found->second].push_back(mount);
    }
    return groups;
}

}  // namespace trash
