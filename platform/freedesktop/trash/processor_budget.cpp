/*
 * Works out a thread budget from two limits: the affinity mask and the cgroup v2 CPU quotas.
 * ProcessorsThisProcessMayUse reads the kernel's files and passes their text to OwnCgroup, which
 * finds the cgroup's directory; QuotasUpFrom climbs from there to the mount point, and
 * UsableProcessors takes the tightest limit. Whatever cannot be read or parsed just drops out as a
 * limit, so the result falls back towards the mask and is never below 1.
 */
#include "platform/freedesktop/trash/processor_budget.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/mount_table.h"

namespace trash {
namespace {

// Reads until read() returns 0 instead of asking for the size first, as files under /proc report a
// size of 0. After a false return, text may hold a part of the file.
bool ReadSmallFile(const std::string& path, std::string* text) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    text->clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) return true;
        text->append(buffer, static_cast<size_t>(got));
        if (text->size() > (1u << 20)) return false;  // no cgroup file is this long
    }
}

// The whole text must be digits: "max", an empty field, trailing characters and a value that
// overflows all give nullopt.
std::optional<unsigned long long> ParseNumber(std::string_view text) {
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

unsigned AllowedProcessors() {
    // The mask may be wider than one cpu_set_t on machines with more than 1024 processors.
    for (size_t count = 1024; count <= (1u << 16); count *= 2) {
        const size_t size = CPU_ALLOC_SIZE(count);
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(count), [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set) break;
        if (sched_getaffinity(0, size, set.get()) == 0) return static_cast<unsigned>(CPU_COUNT_S(size, set.get()));
        // EINVAL is how the kernel says the mask is too small for it, so only that error is worth
        // a try with twice the size.
        if (errno != EINVAL) break;
    }
    // hardware_concurrency() may return 0 when the count is unknown.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace

std::optional<double> ParseCpuMax(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<unsigned long long> quota = ParseNumber(text.substr(0, space));
    const std::optional<unsigned long long> period = ParseNumber(text.substr(space + 1));
    if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;  // "max", or nothing sensible
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

unsigned UsableProcessors(unsigned allowed, const std::vector<double>& quotas) {
    unsigned usable = std::max(allowed, 1u);
    for (double quota : quotas) {
        const double rounded = std::ceil(quota);
        // With 8 allowed and quotas 2.5 and 6, usable becomes 3 and then stays, as 6 is not below
        // it. Comparing as doubles first means that only a value smaller than usable is ever
        // converted.
        if (rounded >= 1 && rounded < usable) usable = static_cast<unsigned>(rounded);
    }
    return std::max(usable, 1u);
}

CgroupPlace OwnCgroup(std::string_view mountInfo, std::string_view ownCgroup) {
    // The unified hierarchy's line is "0::PATH"; the v1 controllers' lines have a number and names before it.
    std::string_view path;
    bool found = false;
    while (!ownCgroup.empty()) {
        size_t end = ownCgroup.find('\n');
        std::string_view line = ownCgroup.substr(0, end);
        // A last line without a newline leaves an empty view, which ends the loop.
        ownCgroup = end == std::string_view::npos ? std::string_view() : ownCgroup.substr(end + 1);
        if (line.substr(0, 3) == "0::") {
            path = line.substr(3);
            found = true;
            break;
        }
    }
    if (!found || path.empty() || path.front() != '/') return {};
    for (const MountEntry& mount : ParseMountInfo(mountInfo)) {
        if (mount.fsType != "cgroup2") continue;
        // A hierarchy mounted from a subtree (mount root "/a") serves the paths below it.
        std::string_view root = mount.root;
        if (root != "/") {
            // With root "/a", the path "/a/b" becomes "/b", while "/ab" is refused because the
            // character after the prefix is not a slash.
            if (path.substr(0, root.size()) != root || (path.size() > root.size() && path[root.size()] != '/'))
                continue;
            path.remove_prefix(root.size());
        }
        CgroupPlace place{mount.mountPoint, mount.mountPoint};
        // For "/" the directory stays equal to the mount point, without a trailing slash.
        if (path != "/") place.directory.append(path);
        return place;
    }
    return {};
}

std::vector<double> QuotasUpFrom(const std::string& cgroupDirectory, const std::string& mountPoint) {
    std::vector<double> quotas;
    std::string directory = cgroupDirectory;
    std::string text;
    // An ancestor's quota binds its descendants too, so each level counts: "/sys/fs/cgroup/a/b" is
    // read first, then "/sys/fs/cgroup/a", then the mount point "/sys/fs/cgroup", where the climb
    // stops.
    while (directory.size() >= mountPoint.size() && directory.compare(0, mountPoint.size(), mountPoint) == 0) {
        if (ReadSmallFile(directory + "/cpu.max", &text)) {
            if (std::optional<double> quota = ParseCpuMax(text)) quotas.push_back(*quota);
        }
        if (directory.size() == mountPoint.size()) break;
        const size_t slash = directory.rfind('/');
        // Cutting at a slash inside the mount point would climb above it, as with "/a" under a
        // mount point of "/"; going to the mount point itself makes the next turn the last.
        if (slash == std::string::npos || slash < mountPoint.size()) {
            directory = mountPoint;
        } else {
            directory.resize(slash);
        }
    }
    return quotas;
}

unsigned ProcessorsThisProcessMayUse() {
    const unsigned allowed = AllowedProcessors();
    std::string mountInfo;
    std::string ownCgroup;
    if (!ReadSmallFile("/proc/self/mountinfo", &mountInfo) || !ReadSmallFile("/proc/self/cgroup", &ownCgroup)) {
        return UsableProcessors(allowed, {});
    }
    const CgroupPlace place = OwnCgroup(mountInfo, ownCgroup);
    if (place.directory.empty()) return UsableProcessors(allowed, {});
    return UsableProcessors(allowed, QuotasUpFrom(place.directory, place.mountPoint));
}

}  // namespace trash
