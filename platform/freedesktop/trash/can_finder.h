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

// The home trash when it exists as a real directory (a symlink in its place is not followed); no probe.
bool FindHomeCan(const Environment& env, Can* can);

// Opens a mount's top directory read-only, resolving the path without following any symlink, and only when it
// is the root of the very mount the line names (its mount id, where the kernel tells one, and its device).
// No descriptor (errno set when a call failed) when it is not, or cannot be opened.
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
