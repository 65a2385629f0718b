#pragma once
// Asks a volume whether it answers before anything else touches it, so a dead network or FUSE mount
// costs a bounded wait instead of hanging the caller.

#include <sys/types.h>

#include <functional>
#include <string>

namespace trash {

enum class ProbeOutcome { Answered, Failed, TimedOut };

using ProbeFunction = std::function<bool(const std::string& directory)>;

// stat() and statfs() of the directory; true when both succeed.
bool StatProbe(const std::string& directory);

// Runs probe (StatProbe when empty) on directory in a child process and waits at most seconds for it;
// a child that outlasts the wait is killed and reaped in the background. The child holds no descriptor but
// its answer pipe. seconds <= 0 runs the probe
// inline. Failed also covers a child that could not be started.
ProbeOutcome ProbeVolume(const std::string& directory, double seconds, const ProbeFunction& probe);

}  // namespace trash
