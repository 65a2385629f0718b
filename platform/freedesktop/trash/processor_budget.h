#pragma once
// How many processors this process may keep busy, which sizes the emptying's removal threads. The machine's
// processor count is the wrong figure: under taskset or a container's cpuset the process may run on fewer, and
// under a cgroup CPU quota it gets less time than all of them give; threads beyond that only take turns on the
// same processors, each switch costing time that would have gone into removals.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trash {

// The processors' worth of time one cgroup v2 cpu.max text grants ("150000 100000" is 1.5); nullopt for no limit
// ("max ...") and for text that does not read as a quota.
std::optional<double> ParseCpuMax(std::string_view text);

// Processors usable by a process allowed to run on `allowed` processors under the given quotas (of its cgroup and
// each ancestor, in processors' worth of time): the smallest, a quota rounded up (1.5 keeps two threads busy half
// the time each rather than one the whole time); at least 1.
unsigned UsableProcessors(unsigned allowed, const std::vector<double>& quotas);

// Where a process's cgroup v2 directory is, and the mount point of the hierarchy that holds it.
struct CgroupPlace {
    std::string directory;  // "" when the process has no cgroup v2 directory that can be reached
    std::string mountPoint;
};

// The cgroup v2 place of a process, from mountinfo text and its /proc/PID/cgroup text.
CgroupPlace OwnCgroup(std::string_view mountInfo, std::string_view ownCgroup);

// The quotas on the way from a cgroup directory up to (and not above) the hierarchy's mount point, as cpu.max
// files there say; directories without one (the root, a hierarchy without the cpu controller) add none.
std::vector<double> QuotasUpFrom(const std::string& cgroupDirectory, const std::string& mountPoint);

// The processors this process may use now: its affinity mask and the CPU quotas of its cgroup; at least 1, and
// the machine's count when the affinity cannot be read.
unsigned ProcessorsThisProcessMayUse();

}  // namespace trash
