#pragma once
// The steps of FindCans, for the volume workers that take them one volume at a time in a process of their own.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace trash {

// Where the home trash is ($XDG_DATA_HOME/Trash); "" when there is no valid place for it.
std::string HomeCanPath(const Environment& env);

enum class HomeCanLookup {
    Found,   // *can is the home trash
    Absent,  // nothing to empty: no valid place for it, nothing there, or no real directory (a symlink is not followed)
    Failed,  // it could not be looked at (EACCES, EIO, ELOOP, ...; errno set); *can names it, identity unknown
};

// Looks for the home trash; no probe. Only a home trash that does not exist is Absent.
HomeCanLookup FindHomeCan(const Environment& env, Can* can);

// Opens a mount's top directory read-only, resolving the path without following any symlink, and only when it
// is the root of the very mount the line names (its mount id, where the kernel tells one, and its device).
// No descriptor when it is not (errno EXDEV) or cannot be opened (errno from the call that failed).
UniqueFd OpenMountRoot(const MountEntry& mount);

// Both kinds of can of uid under the open top directory of a volume (topDir names it), on that volume only.
void FindVolumeCans(int top, const std::string& topDir, uid_t uid, std::vector<Can>* cans);

// The mounted file systems worth looking at, one group per file system (source device and root), in table
// order. A group's lines after the first name the same file system elsewhere: the place to look when an
// earlier one is covered by a later mount. With a root path, only the mount holding it and other mounts of the
// same device.
std::vector<std::vector<MountEntry>> CandidateMounts(const Environment& env, const std::string* rootReal,
                                                     dev_t rootDevice);

}  // namespace trash
