#pragma once
// Finding the cans of one place (the home trash, or one file system), the same for the program's workers (one
// place each, in a process of its own) and for FindCans (every place, in this process: a test helper).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace trash {

// $XDG_DATA_HOME when it is an absolute path, else home + "/.local/share"; "" when neither is valid.
std::string DataHome(const Environment& env);

// Where the home trash is ($XDG_DATA_HOME/Trash); "" when there is no valid place for it.
std::string HomeCanPath(const Environment& env);

enum class HomeCanLookup {
    Found,   // *can is the home trash
    Absent,  // nothing to empty: no valid place for it, nothing there, or no directory there (a dangling symlink)
    Failed,  // it could not be looked at (EACCES, EIO, ELOOP, ...; errno set); *can names it, identity unknown
};

// Looks for the home trash; no probe. A symlink in its place is followed (its user made it): the can is the real
// directory it leads to, named by its real path. Only a home trash that does not exist is Absent; with device, so is
// one on another file system.
HomeCanLookup FindHomeCan(const Environment& env, const dev_t* device, Can* can);

enum class VolumeLookup {
    Found,   // a place of it was reached: its cans (on device, with one) were added, maybe none
    Absent,  // every place is gone, covered by another mount or not searchable by this user: nothing of theirs there
    Failed,  // a place could not be opened (EIO, ELOOP, ...), told from another mount, or looked into
    Silent,  // answers(place) said no: left out, not waited on again
};

// The cans of uid on one file system, from the first of its places (mount lines in table order, as
// CandidateMounts groups them) that is still that mount; with device, only the cans on it. answers, when set, is
// asked first for each place; reached, when set, is called once the place is open, before its cans are looked for.
VolumeLookup FindFileSystemCans(const std::vector<MountEntry>& places, uid_t uid, const dev_t* device,
                                const std::function<bool(const MountEntry&)>& answers,
                                const std::function<void()>& reached, std::vector<Can>* cans);

enum class MountRootLookup {
    Opened,        // *top is the root of the very mount the line names
    Elsewhere,     // the path leads to another mount, or to no mount root: that mount is not there (covered, gone)
    Unsearchable,  // the path cannot be searched by this process (EACCES): no can of its user is reached there
    Failed,        // it could not be opened (errno set), or it could not be told from another mount (EXDEV)
};

// Opens a mount's top directory as a path only (search permission on the way is all it takes), resolving it
// without following any symlink, and only when it is the root of the very mount the line names: by its mount id
// where the kernel tells one (a btrfs subvolume has a device of its own, never the table's), else by its device.
MountRootLookup OpenMountRoot(const MountEntry& mount, UniqueFd* top);

// Both kinds of can of uid under the open top directory of a volume (topDir names it; O_PATH will do), on that
// volume only. false, and nothing added, when a place where a can may be could not be looked at (EIO, ...).
bool FindVolumeCans(int top, const std::string& topDir, uid_t uid, std::vector<Can>* cans);

// The mounted file systems worth looking at, one group per file system (source device and root), in table
// order. A group's lines after the first name the same file system elsewhere: the place to look when an
// earlier one is covered by a later mount. With a root path, only the mount holding it and other mounts of the
// same device.
std::vector<std::vector<MountEntry>> CandidateMounts(const Environment& env, const std::string* rootReal,
                                                     dev_t rootDevice);

// A test helper, and the benchmark's in-process emptying; the program never calls it (its emptying, EmptyAllCans,
// finds the cans of each place in that place's worker, with the functions above). Every place searched in this
// process, each volume asked first through a probe in a child process (env.probe, env.probeSeconds), so that the
// finding rules can be checked, and a dead volume staged, without workers. Returns the user's existing cans, home
// trash first, each directory once (by device and inode); with rootPath only the cans on the file system holding
// rootPath. Volumes that fail or outlast the probe are left out, and so is everything when rootPath itself does not
// answer; I/O errors never throw.
std::vector<Can> FindCans(const Environment& env, const char* rootPath);

}  // namespace trash
