// Empties the Trash cans of a scratch user for the emptying benchmark: by default exactly as the program does
// (EmptyAllCans, each place in a purgo-trash-worker process), with --in-process as FindCans then EmptyCans in
// this process (the figure that shows what the workers cost). It refuses to empty anything outside the scratch
// folder.
//
// Usage: purgo_bench_empty SCRATCH HOME MOUNTINFO [--in-process]
//   HOME is the scratch user's home (its can is HOME/.local/share/Trash); MOUNTINFO is the mount table
//   to scan in place of /proc/self/mountinfo. Exit status 0 when everything went, 1 when something stayed,
//   2 when a can outside SCRATCH turned up (nothing is emptied then).

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace {

bool IsUnder(const std::string& path, const std::string& directory) {
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

}  // namespace

int main(int argc, char** argv) {
    const bool inProcess = argc == 5 && std::string(argv[4]) == "--in-process";
    if (argc != 4 && !inProcess) {
        std::fprintf(stderr, "usage: purgo_bench_empty SCRATCH HOME MOUNTINFO [--in-process]\n");
        return 2;
    }
    const std::string scratch = argv[1];
    trash::Environment env;
    env.home = argv[2];
    env.xdgDataHome = env.home + "/.local/share";
    env.uid = getuid();
    env.mountInfoPath = argv[3];
    env.xdgConfigHome = env.home + "/.config";
    env.workerPath = PURGO_BENCH_TRASH_WORKER;

    std::vector<trash::Can> cans = trash::FindCans(env, nullptr);
    for (const trash::Can& can : cans) {
        if (!IsUnder(can.path, scratch)) {
            std::fprintf(stderr, "purgo_bench_empty: found a can outside the scratch folder, emptying nothing: %s\n",
                         can.path.c_str());
            return 2;
        }
    }
    if (cans.empty()) {
        std::fprintf(stderr, "purgo_bench_empty: no can found under %s\n", env.home.c_str());
        return 1;
    }

    // The program hands each report to its progress window; counting them keeps the same call pattern.
    unsigned long reports = 0;
    auto count = [&](trash::Progress) { ++reports; };
    trash::Report report = inProcess ? trash::EmptyCans(cans, count) : trash::EmptyAllCans(env, nullptr, count);
    std::printf("cans %zu removed %llu failed %llu progress-reports %lu%s%s\n", cans.size(),
                static_cast<unsigned long long>(report.removedEntries),
                static_cast<unsigned long long>(report.failedEntries), reports,
                report.firstFailedPath.empty() ? "" : " first-failed ", report.firstFailedPath.c_str());
    return report.failedEntries == 0 ? 0 : 1;
}
