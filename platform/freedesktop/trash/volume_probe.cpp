/*
 * Runs a check on a directory in a forked child, so that a mount that never answers blocks the
 * child and not the caller. The child closes every descriptor but its pipe end, runs the check and
 * writes one byte, 'y' or 'n'. The parent polls the other end until a deadline, then turns the
 * byte, an end of file or silence into the outcome. Each path after a successful fork also hands
 * the child on to be reaped.
 */
#include "platform/freedesktop/trash/volume_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/test_seams.h"
#include "platform/freedesktop/trash/worker_process.h"

namespace trash {
namespace {

// Every descriptor but keep is closed, with system calls only (the child of a threaded process may call nothing
// else): a child stuck on a dead mount then holds nothing of ours, above all not the instance lock's flock.
void CloseAllBut(int keep, unsigned descriptorLimit) {
    // With keep at 5 this closes 0 to 4, then 6 and up. A keep of 0 must take the loop, since keep
    // - 1 would wrap round.
    if (keep > 0 && close_range(0, static_cast<unsigned>(keep) - 1, 0) == 0 &&
        close_range(static_cast<unsigned>(keep) + 1, ~0u, 0) == 0) {
        return;
    }
    for (unsigned fd = 0; fd < descriptorLimit; ++fd) {  // no close_range before Linux 5.9
        if (static_cast<int>(fd) != keep) close(static_cast<int>(fd));
    }
}

unsigned DescriptorLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1u << 20) {
        return 1u << 20;
    }
    return static_cast<unsigned>(limit.rlim_cur);
}

void WaitForChild(pid_t child) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool StatProbe(const std::string& directory) {
    struct stat status;
    struct statfs volume;
    return stat(directory.c_str(), &status) == 0 && statfs(directory.c_str(), &volume) == 0;
}

ProbeOutcome ProbeVolume(const std::string& directory, double seconds, const ProbeFunction& probe) {
    auto run = [&]() { return probe ? probe(directory) : StatProbe(directory); };
    // Inline there is no time limit: a dead mount blocks the caller, and TimedOut is never
    // returned.
    if (seconds <= 0) return run() ? ProbeOutcome::Answered : ProbeOutcome::Failed;

    if (hooks::childStartError.load(std::memory_order_relaxed) != 0) return ProbeOutcome::Failed;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return ProbeOutcome::Failed;
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    const unsigned descriptorLimit = DescriptorLimit();
    pid_t child = fork();
    if (child < 0) return ProbeOutcome::Failed;
    if (child == 0) {  // leaves by _exit: no destructor runs here
        CloseAllBut(writeEnd.get(), descriptorLimit);
        char answer = run() ? 'y' : 'n';
        ssize_t ignored = write(writeEnd.get(), &answer, 1);
        (void)ignored;
        _exit(0);
    }
    // While the parent held a write end, a child that died without answering would give no end of
    // file, and the poll would last until the deadline.
    writeEnd.reset();

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ProbeOutcome outcome = ProbeOutcome::TimedOut;
    for (;;) {
        // Recomputed each round, so signals don't lengthen the wait: interrupted 1 s into 2.5 s,
        // it polls for at most 1500 ms more.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waitFor{readEnd.get(), POLLIN, 0};
        int ready = poll(&waitFor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char answer = 'n';
        ssize_t got;
        do {
            got = read(readEnd.get(), &answer, 1);
        } while (got < 0 && errno == EINTR);
        // An end of file (got == 0) counts as Failed.
        outcome = (got == 1 && answer == 'y') ? ProbeOutcome::Answered : ProbeOutcome::Failed;
        break;
    }
    readEnd.reset();
    if (outcome == ProbeOutcome::TimedOut) {
        kill(child, SIGKILL);
        ReapChild(child);
    } else {
        WaitForChild(child);  // it has answered and is on its way out
    }
    return outcome;
}

}  // namespace trash
