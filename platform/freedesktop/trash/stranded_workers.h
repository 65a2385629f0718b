#pragma once
// Workers given up while they may be stuck in the kernel on a dead place (past SIGKILL, until the mount goes).
// Each place has at most one: a place whose worker is still stuck is not started again, so however often the
// long-running program empties, the stuck processes and the threads waiting for them stay one per place.

#include <sys/types.h>

#include <string>

namespace trash {

// True while a worker given up on place (any text naming it) has not ended; never fails.
bool WorkerStuckOn(const std::string& place);

// Takes over a worker that was killed after being given up on place: reaped at once when it has ended, else
// remembered for place and waited for on a thread of its own, which forgets it once it has ended. When no
// thread can be had, it is waited for on the next call for the same place instead.
void StrandWorker(const std::string& place, pid_t child);

}  // namespace trash
