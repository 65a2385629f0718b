#pragma once
// The per-session lock that tells a first instance from later ones. Plain POSIX.
//
// The lock is an flock() on a file named for the display in $XDG_RUNTIME_DIR (or, without
// one, in ~/.cache/purgo, a folder of mode 0700 that must be ours and not a symbolic link,
// in a home no other user can write to): atomic among simultaneous starts, and released by
// the kernel when its holder dies, so a killed instance never blocks the next.
#include <string>
#include <string_view>

namespace qtforms {

enum class LockResult { Acquired, HeldByAnother, Unavailable };

// Takes the lock file named name in the user's runtime folder and keeps it for the life of the process (the descriptor
// is not inherited by children).
LockResult AcquireInstanceLock(const std::string& name);
// The folder that holds the lock: $XDG_RUNTIME_DIR when usable, else $HOME/.cache/purgo (created); "" when neither is
// safe.
std::string RuntimeFolder();
// The lock's file name for a session on the toolkit's platform ("xcb", "wayland") and display (":0", "wayland-0").
std::string InstanceLockName(std::string_view platform, std::string_view display);

}  // namespace qtforms
