// How each entry of an emptying goes (entry_removal.h). A directory is renamed into the can's private folder with its
// .trashinfo before anything in it is deleted (kPrivateFolder says why); anything else goes with one unlink.

#include "platform/freedesktop/trash/entry_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <cstring>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/test_seams.h"

namespace trash::emptying {
namespace {

// A fresh name in the private folder; the process id keeps emptyings of other processes apart, and the rename
// refuses a name that is taken anyway.
std::string PrivateName() {
    static std::atomic<uint64_t> serial{0};
    char name[48];
    std::snprintf(name, sizeof name, "%ld-%llu", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(serial.fetch_add(1)));
    return name;
}

// A rename that never replaces, where the file system does not know RENAME_NOREPLACE (NFS, many FUSE file systems).
// A plain rename would put a .trashinfo back over the one of an item trashed meanwhile under the same name (free
// while the first was aside). A file is linked to its new name, which a taken name refuses, then unlinked from the
// old one; a directory, which cannot be linked, is renamed only when nothing is at the new name (it then replaces
// at most an empty directory made in between).
int RenameWithoutTheFlag(int fromFd, const char* from, int toFd, const char* to) {
    struct stat status;
    if (fstatat(fromFd, from, &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(status.st_mode)) {
        if (linkat(fromFd, from, toFd, to, 0) == 0) {
            if (unlinkat(fromFd, from, 0) == 0 || errno == ENOENT) return 0;
            const int error = errno;
            if (unlinkat(toFd, to, 0) != 0) {
                // Left with two names: the next emptying takes the extra one for what it is.
            }
            errno = error;
            return -1;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;  // EEXIST among them
        // No hard links on this file system: as for a directory.
    }
    if (fstatat(toFd, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return renameat(fromFd, from, toFd, to);
}

// renameat2(RENAME_NOREPLACE): never replaces what is at the destination (EEXIST).
int RenameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
    int result;
    do {
        if (hooks::noRenameNoReplace.load(std::memory_order_relaxed)) {
            result = -1;
            errno = EINVAL;
        } else {
            result = renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE);
        }
        if (result != 0 && errno == EINVAL) result = RenameWithoutTheFlag(fromFd, from, toFd, to);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A trashed directory: renamed into the private folder (out of reach of a restore) with its .trashinfo, then
// emptied there. One that cannot be emptied entirely goes back with its .trashinfo, as the failure it is.
Outcome RemoveDirectoryEntry(const OpenedCan& can, const char* name, const std::string& infoName, TreeRemover& remover,
                             Tally& tally) {
    const std::string itemPath = can.path + "/files/" + name;
    if (!can.privateFd.valid()) return tally.Fail(itemPath);
    std::string aside;
    for (int attempt = 0;; ++attempt) {
        aside = PrivateName();
        if (RenameNoReplace(can.filesFd.get(), name, can.privateFd.get(), aside.c_str()) == 0) break;
        if (errno == ENOENT) {
            // Restored (or moved out) first: not ours to remove. Still there, it is the private folder that went (an
            // emptying of the same can elsewhere removed it once empty): the item stayed, a failure.
            struct stat status;
            if (StatAt(can.filesFd.get(), name, &status) != 0 && errno == ENOENT) return Outcome::MovedAway;
            return tally.Fail(itemPath);
        }
        // Moving a directory to another folder rewrites its "..": the user's own directory without u+w gets it back.
        if ((errno == EACCES || errno == EPERM) && attempt == 0 &&
            GrantOwnerAccess(can.filesFd.get(), name, geteuid(), can.volume)) {
            continue;
        }
        if (errno != EEXIST || attempt == 8) return tally.Fail(itemPath);
    }
    // Out of files/, the item can no longer be restored: its .trashinfo goes aside with it, so that a worker killed
    // from here on leaves nothing a file manager lists.
    const std::string asideInfo = aside + std::string(kInfoSuffix);
    bool infoAside = false;
    if (!infoName.empty()) {
        infoAside = RenameNoReplace(can.infoFd.get(), infoName.c_str(), can.privateFd.get(), asideInfo.c_str()) == 0;
    }
    // Puts the item back where it was, the .trashinfo first as a trash tool does it: an item is never back without it.
    auto putBack = [&] {
        if (infoAside) RenameNoReplace(can.privateFd.get(), asideInfo.c_str(), can.infoFd.get(), infoName.c_str());
        return RenameNoReplace(can.privateFd.get(), aside.c_str(), can.filesFd.get(), name) == 0;
    };
    std::string failedPath;
    bool removed = false;
    try {
        removed = remover.Remove(can.privateFd.get(), aside.c_str(), DT_DIR, can.volume, &failedPath);
    } catch (...) {
        putBack();  // out of memory: the emptying ends, and this entry stays as it was
        throw;
    }
    if (removed) {
        const bool infoGone = infoAside ? UnlinkAt(can.privateFd.get(), asideInfo.c_str(), 0) == 0 || errno == ENOENT
                              : infoName.empty()
                                  ? true
                                  : UnlinkAt(can.infoFd.get(), infoName.c_str(), 0) == 0 || errno == ENOENT;
        if (!infoGone)
            return tally.Fail(infoAside ? can.path + "/expunged/" + asideInfo : can.path + "/info/" + infoName);
        return Outcome::Removed;
    }
    const bool back = putBack();
    // failedPath starts with the name aside; back in files/ it is told by the item's own name.
    const std::string below = failedPath.size() > aside.size() ? failedPath.substr(aside.size()) : "";
    return tally.Fail(back ? itemPath + below : can.path + "/expunged/" + aside + below);
}

// The name of an item's .trashinfo, in buffer; false when the name would be too long for one to exist.
bool InfoNameOf(const char* name, char (&buffer)[NAME_MAX + 1]) {
    const size_t length = std::strlen(name);
    if (length + kInfoSuffix.size() > NAME_MAX) return false;
    std::memcpy(buffer, name, length);
    std::memcpy(buffer + length, kInfoSuffix.data(), kInfoSuffix.size());
    buffer[length + kInfoSuffix.size()] = '\0';
    return true;
}

}  // namespace

std::string JobPath(const Plan& plan, const Job& job) {
    const OpenedCan& can = plan.cans[job.can];
    return can.path + "/expunged/" + (plan.names.c_str() + job.name);
}

// What an earlier emptying left in the private folder: the item, then the .trashinfo it had taken aside.
Outcome RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally) {
    const OpenedCan& can = plan.cans[job.can];
    const char* name = plan.names.c_str() + job.name;
    std::string failedPath;
    if (!remover.Remove(can.privateFd.get(), name, job.type, can.volume, &failedPath)) {
        return tally.Fail(can.path + "/expunged/" + failedPath);
    }
    const std::string info = std::string(name) + std::string(kInfoSuffix);
    if (job.kind == JobKind::LeftoverWithInfo && UnlinkAt(can.privateFd.get(), info.c_str(), 0) != 0 &&
        errno != ENOENT) {
        return tally.Fail(can.path + "/expunged/" + info);
    }
    return Outcome::Removed;
}

// One item of files/: its .trashinfo goes only once the item is out of files/, so a failure never orphans the item.
// mayBeNew: its .trashinfo may have been written after the click, so its age is looked at.
Outcome RunItem(const OpenedCan& can, const char* name, unsigned char type, bool mayBeNew, TreeRemover& remover,
                Tally& tally) {
    char infoName[NAME_MAX + 1];
    const bool mayHaveInfo = can.infoFd.valid() && InfoNameOf(name, infoName);
    struct stat info;
    bool infoKnown = false;  // info holds the .trashinfo's status
    if (mayHaveInfo && mayBeNew) {
        infoKnown = StatAt(can.infoFd.get(), infoName, &info) == 0;
        // Trashed after the emptying was asked for (onto a place not reached until now): it stays.
        if (infoKnown && !S_ISDIR(info.st_mode) && IsNewerThan(info, can.started)) return Outcome::Newer;
    }
    if (type != DT_DIR) {
        // Anything else goes with one unlink, which a restore either comes before (the name is gone) or finds done.
        if (UnlinkAt(can.filesFd.get(), name, 0) == 0) {
            // Its .trashinfo, if it has one: a directory of that name is none, and stays.
            if (mayHaveInfo && UnlinkAt(can.infoFd.get(), infoName, 0) != 0 && errno != ENOENT && errno != EISDIR) {
                return tally.Fail(can.path + "/info/" + infoName);
            }
            return Outcome::Removed;
        }
        if (errno == ENOENT) return Outcome::MovedAway;
        if (errno != EISDIR) return tally.Fail(can.path + "/files/" + name);
    }
    // A directory's .trashinfo is taken aside with it, so it has to be known to be one.
    if (mayHaveInfo && !infoKnown) infoKnown = StatAt(can.infoFd.get(), infoName, &info) == 0;
    const bool hasInfo = infoKnown && !S_ISDIR(info.st_mode);
    return RemoveDirectoryEntry(can, name, hasInfo ? std::string(infoName) : std::string(), remover, tally);
}

// The .trashinfo files of a can counted as orphans (no item in files/ when it was listed, and old enough), once its
// items are dealt with: each goes, unless its item has come since (a trashing under way: then it is a newer entry,
// and stays). Whatever else info/ holds stays: the .trashinfo of the items that stayed, and what came meanwhile.
void RemoveOrphanInfo(OpenedCan& can, Tally& tally, const std::function<bool()>& stopped,
                      const std::function<void(Progress)>& progress) {
    if (!can.infoFd.valid() || can.orphans == 0) return;
    uint64_t left = can.orphans;
    auto reported = std::chrono::steady_clock::now();
    DirectoryReader reader(can.infoFd.get());
    DirectoryEntry entry;
    while (left > 0 && !stopped() && reader.Next(&entry)) {
        if (!EndsWith(entry.name, kInfoSuffix)) continue;
        const size_t itemLength = std::strlen(entry.name) - kInfoSuffix.size();
        if (can.listed.MayHold(std::string_view(entry.name, itemLength))) continue;
        const unsigned char type = KnownType(can.infoFd.get(), entry.name, entry.type);
        if (type == DT_DIR || type == DT_UNKNOWN) continue;
        if (IsNew(can.infoFd.get(), entry.name, can.orphansNow, can.started)) continue;  // kept, or came meanwhile
        --left;
        if (progress && std::chrono::steady_clock::now() - reported >= kProgressInterval) {
            progress(tally.counts.Snapshot());
            reported = std::chrono::steady_clock::now();
        }
        char itemName[NAME_MAX + 1];
        std::memcpy(itemName, entry.name, itemLength);
        itemName[itemLength] = '\0';
        struct stat status;
        if (can.filesFd.valid() && StatAt(can.filesFd.get(), itemName, &status) == 0) {
            tally.Count(Outcome::Newer);
        } else if (UnlinkAt(can.infoFd.get(), entry.name, 0) == 0 || errno == ENOENT) {
            tally.Count(Outcome::Removed);
        } else {
            tally.Count(tally.Fail(can.path + "/info/" + entry.name));
        }
    }
    // What was not found again (read off, or gone meanwhile) is not dealt with: it counts as not started.
}

}  // namespace trash::emptying
