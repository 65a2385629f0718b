// FindCans, the search of every place in this process (can_finder.h): a test helper, in an object of its own so that
// the program, which never calls it, does not link it.

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/volume_probe.h"

namespace trash {
namespace {

bool Answers(const Environment& env, const std::string& directory) {
    return ProbeVolume(directory, env.probeSeconds, env.probe) == ProbeOutcome::Answered;
}

}  // namespace

std::vector<Can> FindCans(const Environment& env, const char* rootPath) {
    std::string rootReal;
    dev_t rootDevice = 0;
    if (rootPath != nullptr) {
        if (!Answers(env, rootPath)) return {};
        struct stat status;
        char resolved[PATH_MAX];
        if (stat(rootPath, &status) != 0 || realpath(rootPath, resolved) == nullptr) return {};
        rootDevice = status.st_dev;
        rootReal = resolved;
    }

    const dev_t* onDevice = rootPath != nullptr ? &rootDevice : nullptr;
    std::vector<Can> found;
    Can home;
    // A home trash that cannot be looked at is still listed: emptying it then fails, by its path.
    if (Answers(env, DataHome(env)) && FindHomeCan(env, onDevice, &home) != HomeCanLookup::Absent) {
        found.push_back(home);
    }
    for (const std::vector<MountEntry>& places : CandidateMounts(env, rootPath ? &rootReal : nullptr, rootDevice)) {
        // A volume that is dead or hung is left out, never waited on again.
        FindFileSystemCans(
            places, env.uid, onDevice, [&env](const MountEntry& mount) { return Answers(env, mount.mountPoint); },
            nullptr, &found);
    }

    // One can reached through two mounts, or the home trash sitting at a volume's top, is emptied once.
    std::vector<Can> unique;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (Can& can : found) {
        if (seen.insert({can.device, can.inode}).second) unique.push_back(std::move(can));
    }
    return unique;
}

}  // namespace trash
