// FindCans: the home trash and, on every real mounted file system, $topdir/.Trash/$uid and
// $topdir/.Trash-$uid, each accepted only under the ownership and symlink rules that keep another
// user from steering our deletions.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/volume_probe.h"

namespace trash {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// "" when there is neither a valid $XDG_DATA_HOME nor an absolute home.
std::string DataHome(const Environment& env) {
  if (!env.xdgDataHome.empty() && env.xdgDataHome[0] == '/') return env.xdgDataHome;
  if (env.home.empty() || env.home[0] != '/') return "";
  return JoinPath(env.home, ".local/share");
}

bool Answers(const Environment& env, const std::string& directory) {
  return ProbeVolume(directory, env.probeSeconds, env.probe) == ProbeOutcome::Answered;
}

// The home trash, when it exists as a real directory (a symlink in its place is not followed).
bool FindHomeCan(const Environment& env, Can* can) {
  std::string dataHome = DataHome(env);
  if (dataHome.empty()) return false;
  if (!Answers(env, dataHome)) return false;
  std::string path = JoinPath(dataHome, "Trash");
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  *can = Can{path, status.st_dev, status.st_ino, CanKind::Home};
  return true;
}

// Both kinds of can under one volume's top directory, on that volume only.
void FindVolumeCans(const std::string& topDir, uid_t uid, std::vector<Can>* cans) {
  int top = open(topDir.c_str(), kOpenDirectoryFlags);
  if (top < 0) return;
  struct stat topStatus;
  if (fstat(top, &topStatus) != 0) {
    close(top);
    return;
  }
  const std::string uidName = std::to_string(uid);

  // $topdir/.Trash is shared by all users: only a real sticky directory keeps others from replacing our
  // $uid folder, and the folder itself must be ours and real.
  int shared = openat(top, ".Trash", kOpenDirectoryFlags | O_NOFOLLOW);
  if (shared >= 0) {
    struct stat sharedStatus;
    struct stat canStatus;
    if (fstat(shared, &sharedStatus) == 0 && (sharedStatus.st_mode & S_ISVTX) != 0 &&
        sharedStatus.st_dev == topStatus.st_dev &&
        fstatat(shared, uidName.c_str(), &canStatus, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(canStatus.st_mode) &&
        canStatus.st_uid == uid && canStatus.st_dev == topStatus.st_dev) {
      cans->push_back(Can{JoinPath(JoinPath(topDir, ".Trash"), uidName), canStatus.st_dev, canStatus.st_ino,
                          CanKind::VolumeShared});
    }
    close(shared);
  }

  const std::string privateName = ".Trash-" + uidName;
  struct stat canStatus;
  if (fstatat(top, privateName.c_str(), &canStatus, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(canStatus.st_mode) &&
      canStatus.st_uid == uid && canStatus.st_dev == topStatus.st_dev) {
    cans->push_back(Can{JoinPath(topDir, privateName), canStatus.st_dev, canStatus.st_ino, CanKind::VolumePrivate});
  }
  close(top);
}

bool IsUnder(const std::string& path, const std::string& directory) {
  if (directory == "/") return true;
  return path.compare(0, directory.size(), directory) == 0 &&
         (path.size() == directory.size() || path[directory.size()] == '/');
}

// The mounts worth looking at: real file systems, each mounted file system (source device and root) once.
// With a root path, only the mount holding it and other mounts of the same device.
std::vector<MountEntry> CandidateMounts(const Environment& env, const std::string* rootReal, dev_t rootDevice) {
  std::vector<MountEntry> mounts;
  ReadMountInfo(env.mountInfoPath, &mounts);
  std::vector<MountEntry> candidates;
  std::set<std::pair<std::pair<unsigned, unsigned>, std::string>> seen;
  const MountEntry* holder = nullptr;
  for (const MountEntry& mount : mounts) {
    if (IsPseudoFileSystem(mount.fsType) || mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
    if (rootReal != nullptr && IsUnder(*rootReal, mount.mountPoint) &&
        (holder == nullptr || mount.mountPoint.size() >= holder->mountPoint.size())) {
      holder = &mount;
    }
  }
  for (const MountEntry& mount : mounts) {
    if (IsPseudoFileSystem(mount.fsType) || mount.mountPoint.empty() || mount.mountPoint[0] != '/') continue;
    if (rootReal != nullptr && &mount != holder &&
        (mount.major != major(rootDevice) || mount.minor != minor(rootDevice))) {
      continue;
    }
    if (!seen.insert({{mount.major, mount.minor}, mount.root}).second) continue;
    candidates.push_back(mount);
  }
  return candidates;
}

}  // namespace

std::vector<Can> FindCans(const Environment& env, const char* rootPath) {
  std::string rootReal;
  dev_t rootDevice = 0;
  if (rootPath != nullptr) {
    if (!Answers(env, rootPath)) return {};
    struct stat status;
    char resolved[PATH_MAX];
    if (stat(rootPath, &status) != 0 || realpath(rootPath, resolved) == nullptr) return {};
    rootDevice = status.st_dev;
    rootReal = resolved;
  }

  std::vector<Can> found;
  Can home;
  if (FindHomeCan(env, &home) && (rootPath == nullptr || home.device == rootDevice)) found.push_back(home);

  for (const MountEntry& mount : CandidateMounts(env, rootPath ? &rootReal : nullptr, rootDevice)) {
    if (!Answers(env, mount.mountPoint)) continue;  // dead or hung: left out, never waited on again
    std::vector<Can> volumeCans;
    FindVolumeCans(mount.mountPoint, env.uid, &volumeCans);
    for (Can& can : volumeCans) {
      if (rootPath == nullptr || can.device == rootDevice) found.push_back(std::move(can));
    }
  }

  // One can reached through two mounts, or the home trash sitting at a volume's top, is emptied once.
  std::vector<Can> unique;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (Can& can : found) {
    if (seen.insert({can.device, can.inode}).second) unique.push_back(std::move(can));
  }
  return unique;
}

}  // namespace trash
