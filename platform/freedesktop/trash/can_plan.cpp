// What an emptying takes (can_plan.h): each can opened and counted, its leftovers planned.

#include "platform/freedesktop/trash/can_plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/test_seams.h"
#include "platform/freedesktop/trash/tree_remover.h"
#include "platform/freedesktop/trash/wall_clock.h"

namespace trash::emptying {
namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A trash operation writes an item's .trashinfo first and moves the item into files/ after it (so that a crash
// never leaves an item without one). An emptying in between sees a .trashinfo without its item; removing it
// would leave the item, arriving a moment later, without one. So a .trashinfo whose item is missing stays while
// it is younger than this, counted from its last status change (which, unlike the modification time, no one
// can set back). It is no entry yet: neither removed nor failed.
constexpr time_t kNewInfoGraceSeconds = 60;

// Opens a folder of the can; the user's own folder gets u+rwx back if it lost it (before the open when that
// failed for it, after it otherwise), since nothing in it could go otherwise.
UniqueFd OpenCanFolder(int canFd, const char* name, const FileIdentity& volume) {
    UniqueFd fd(OpenAt(canFd, name, kOpenDirectoryFlags));
    if (!fd.valid() && errno == EACCES && GrantOwnerAccess(canFd, name, geteuid(), volume)) {
        fd.reset(OpenAt(canFd, name, kOpenDirectoryFlags));
    }
    if (!fd.valid()) return fd;
    FileIdentity identity;
    if (!IdentifyOpenFile(fd.get(), &identity) || !SameMount(identity, volume) || identity.owner != geteuid()) {
        fd.reset();
        errno = EXDEV;  // another mount, or another user's folder: either way not this can's to empty
        return fd;
    }
    if ((identity.mode & S_IRWXU) != S_IRWXU) {  // the user's own, as checked above
        if (fchmod(fd.get(), (identity.mode & 07777) | S_IRWXU) != 0) {
            // Leave it to the removals to report what could not go.
        }
    }
    return fd;
}

size_t AddName(std::string& names, const char* name) {
    size_t offset = names.size();
    names.append(name);
    names.push_back('\0');
    return offset;
}

// Now by the clock that stamps change times in info/: a network file system's server stamps them by its own,
// which may be minutes off from this machine's. Setting the folder's access time makes the file system stamp its
// change time now; this machine's clock where that cannot be done (a read-only volume, where nothing goes anyway).
time_t VolumeNow(int infoFd) {
    if (hooks::Now hook = hooks::volumeNow.load(std::memory_order_relaxed)) return hook();
    const timespec accessedNow[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    struct stat status;
    if (futimens(infoFd, accessedNow) == 0 && fstat(infoFd, &status) == 0) return status.st_ctime;
    return WallClockNow();
}

// What an earlier emptying left in the private folder: each item with the .trashinfo it took aside (named as the
// item plus the suffix) is one entry. Not listed to the end, nothing of it is planned (false): it is tried again
// next time.
bool PlanLeftovers(uint32_t canIndex, int privateFd, Plan& plan) {
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    DirectoryReader reader(privateFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) {
        names.emplace_back(entry.name);
        types.push_back(entry.type);
    }
    if (reader.error() == ENOENT) return true;  // removed meanwhile (by an emptying elsewhere): nothing is left in it
    if (reader.error() != 0) return false;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto listed = [&sorted](const std::string& name) { return std::binary_search(sorted.begin(), sorted.end(), name); };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (EndsWith(name, kInfoSuffix) && listed(name.substr(0, name.size() - kInfoSuffix.size()))) continue;
        const JobKind kind = listed(name + std::string(kInfoSuffix)) ? JobKind::LeftoverWithInfo : JobKind::Leftover;
        plan.jobs.push_back(Job{canIndex, kind, types[i], AddName(plan.names, name.c_str())});
    }
    return true;
}

// Reads a directory to its end, each entry to each; false when it could not be read to the end. The descriptor is
// back at the directory's start afterwards.
template <typename Each>
bool ListToTheEnd(int directoryFd, Each each) {
    DirectoryReader reader(directoryFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) each(entry);
    return reader.error() == 0 && lseek(directoryFd, 0, SEEK_SET) == 0;
}

}  // namespace

unsigned char KnownType(int directoryFd, const char* name, unsigned char type) {
    if (type != DT_UNKNOWN) return type;
    struct stat status;
    if (StatAt(directoryFd, name, &status) != 0) return DT_UNKNOWN;
    return S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
}

bool IsNew(int infoFd, const char* name, time_t now, time_t started) {
    struct stat status;
    return StatAt(infoFd, name, &status) == 0 &&
           (now - status.st_ctime < kNewInfoGraceSeconds || IsNewerThan(status, started));
}

// Opens one can, counts its items and plans what an earlier emptying left in its private folder; false when the
// can itself cannot be used or its files/ or info/ cannot be listed to the end, and then nothing of it is touched.
bool PlanCan(const Can& can, time_t started, Plan& plan) {
    OpenedCan opened;
    opened.path = can.path;
    opened.canFd.reset(open(can.path.c_str(), kOpenDirectoryFlags));
    if (!opened.canFd.valid()) return errno == ENOENT;  // a can that went away meanwhile is simply empty
    FileIdentity identity;
    if (!IdentifyVolume(opened.canFd.get(), &identity) ||
        (can.inode != 0 && (identity.device != can.device || identity.inode != can.inode))) {
        return false;  // not the directory that was found: replaced since, leave it alone
    }
    if (identity.owner != geteuid()) {
        return false;  // another user's can (a home trash reached through someone else's $HOME): not ours to empty
    }
    for (const OpenedCan& earlier : plan.cans) {
        if (SameFile(earlier.volume, identity)) return true;  // listed twice: already planned
    }
    opened.volume = identity;
    opened.filesFd = OpenCanFolder(opened.canFd.get(), "files", opened.volume);
    if (!opened.filesFd.valid() && errno != ENOENT) return false;
    opened.infoFd = OpenCanFolder(opened.canFd.get(), "info", opened.volume);
    if (!opened.infoFd.valid() && errno != ENOENT) return false;
    opened.privateFd = OpenCanFolder(opened.canFd.get(), kPrivateFolder, opened.volume);
    const int privateError = opened.privateFd.valid() ? 0 : errno;
    // Both folders are listed to their end before anything goes: names not read would leave a .trashinfo looking
    // orphaned, or an item looking as if it had none; nothing is decided on half a listing. The listing of files/
    // is what this emptying takes: an item that comes into files/ later stays, and so does its .trashinfo.
    bool sawDirectory = false;
    if (opened.filesFd.valid()) {
        // A folder's size grows with its entries on every file system (ext4, btrfs, xfs: bytes of its entries;
        // tmpfs: 20 for each): bits for four times that keep mistaken names rare.
        struct stat filesStatus;
        opened.listed.Reserve(
            fstat(opened.filesFd.get(), &filesStatus) == 0 ? static_cast<uint64_t>(filesStatus.st_size) : 0);
        if (!ListToTheEnd(opened.filesFd.get(), [&](const DirectoryEntry& entry) {
                ++opened.items;
                opened.listed.Add(entry.name);
                if (entry.type == DT_DIR || entry.type == DT_UNKNOWN) sawDirectory = true;
            })) {
            return false;
        }
    }
    if (sawDirectory && privateError == ENOENT) {
        if (mkdirat(opened.canFd.get(), kPrivateFolder, 0700) == 0 || errno == EEXIST) {
            opened.privateFd = OpenCanFolder(opened.canFd.get(), kPrivateFolder, opened.volume);
        }
        // Without it, a directory cannot be taken out of reach of a restore: it stays, as a failure
        // (RemoveDirectoryEntry).
    }
    // When info/ changed last, before the clock is read there (which changes it).
    struct stat infoStatus;
    const bool infoChanged = opened.infoFd.valid() && fstat(opened.infoFd.get(), &infoStatus) == 0;
    // Ages on this volume are measured by its own clock, and so is the moment the emptying was asked for. A
    // volume time between this machine's before and after the reading is the same clock (a second may turn between).
    const time_t localBefore = WallClockNow();
    const time_t now = opened.infoFd.valid() ? VolumeNow(opened.infoFd.get()) : localBefore;
    const time_t localAfter = WallClockNow();
    const time_t skew = now < localBefore ? now - localBefore : now > localAfter ? now - localAfter : 0;
    opened.started = started + skew;
    opened.orphansNow = now;
    // A trash tool writes an item's .trashinfo before it moves the item in: if info/ had not changed since the click
    // by the time files/ was listed, no item listed was trashed after it, and no age needs looking at. Otherwise
    // (a volume reached a while after the click, a trashing in between) each item's .trashinfo is looked at.
    opened.olderThanClick = !opened.infoFd.valid() || (infoChanged && infoStatus.st_ctime <= opened.started);
    if (opened.infoFd.valid()) {
        const int infoFd = opened.infoFd.get();
        if (!ListToTheEnd(infoFd, [&](const DirectoryEntry& entry) {
                if (!EndsWith(entry.name, kInfoSuffix)) return;  // not ours to remove
                const std::string_view item(entry.name, std::strlen(entry.name) - kInfoSuffix.size());
                if (opened.listed.MayHold(item)) return;  // with its item
                const unsigned char type = KnownType(infoFd, entry.name, entry.type);
                if (type == DT_DIR || type == DT_UNKNOWN) return;  // a directory is no .trashinfo; gone is gone
                if (IsNew(infoFd, entry.name, now, opened.started)) {
                    ++plan.keptInfoFiles;
                } else {
                    ++opened.orphans;
                }
            })) {
            return false;
        }
    }
    const uint32_t canIndex = static_cast<uint32_t>(plan.cans.size());
    if (opened.privateFd.valid() && !PlanLeftovers(canIndex, opened.privateFd.get(), plan)) {
        // What stays there still takes its room: a failure, named, while the rest of the can goes.
        const std::string privatePath = can.path + "/" + kPrivateFolder;
        ++plan.failedCans;
        if (plan.firstFailedCan.empty()) plan.firstFailedCan = privatePath;
        plan.unexaminedCans.push_back(privatePath);
    }
    plan.cans.push_back(std::move(opened));
    return true;
}

}  // namespace trash::emptying
