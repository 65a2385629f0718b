#pragma once
// The per-user lock that tells a first instance from later ones. Plain POSIX.
//
// The lock is an flock() on a file in $XDG_RUNTIME_DIR (or in /tmp/purgo-<uid>, a folder
// of mode 0700 that must be ours and not a symbolic link): atomic among simultaneous starts,
// and released by the kernel when its holder dies, so a killed instance never blocks the next.
#include <string>

namespace qtforms {

enum class LockResult { Acquired, HeldByAnother, Unavailable };

// Takes the lock file named name in the user's runtime folder and keeps it for the life of the process (the descriptor
// is not inherited by children).
LockResult AcquireInstanceLock(const std::string& name);
// The folder that holds the lock: $XDG_RUNTIME_DIR when usable, else /tmp/purgo-<uid> (created); "" when neither is
// safe.
std::string RuntimeFolder();

}  // namespace qtforms
