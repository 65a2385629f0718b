// EmptyAllCans: each place (the home trash, then every volume) is emptied by a purgo-trash-worker process that
// this one watches through a pipe. A place that stops answering (a FUSE server that died, a network gone) can
// leave that worker stuck in the kernel for good, even past SIGKILL; it is given up and left behind, and since
// it was started with posix_spawn with every descriptor but the pipe closed it holds nothing of the program's
// (instance lock, display connection, settings). Threads of this process could not promise that: a thread
// stuck in the kernel keeps every descriptor of the process open.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/removal_hooks.h"
#include "platform/freedesktop/trash/stranded_workers.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/trashrc_status.h"
#include "platform/freedesktop/trash/volume_probe.h"
#include "platform/freedesktop/trash/wall_clock.h"
#include "platform/freedesktop/trash/worker_protocol.h"

extern char** environ;

namespace trash {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kWorkerName[] = "purgo-trash-worker";
// How long a worker asked to stop gets to finish the entry under way and report before it is killed. A kill then
// leaves nothing a file manager lists (a directory under way is out of files/ with its .trashinfo, and emptied
// next time), so this only needs to let most entries finish, and keeps a Cancel well within a second.
constexpr auto kStopGrace = std::chrono::milliseconds(500);

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string WorkerPath(const Environment& env) {
    if (!env.workerPath.empty()) return env.workerPath;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<size_t>(length));
        beside.erase(beside.rfind('/') + 1);
        beside += kWorkerName;
        if (access(beside.c_str(), X_OK) == 0) return beside;  // a build tree, or a program installed with it
    }
    return std::string(PURGO_LIBEXEC_DIR) + "/" + kWorkerName;
}

// The same descriptor at 3 or above, so the child's 0, 1 and 2 can be set up without clobbering it; none
// (errno set) when it cannot be moved.
UniqueFd AboveStandardStreams(UniqueFd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

// A started worker: the read end of its report pipe, the write end of its stop pipe, the counts it shares and its
// process. However the caller leaves (an exception from the progress callback too), the pipes are closed and the
// process is killed, unless it was seen to end, and reaped.
struct Worker {
    pid_t child = -1;
    UniqueFd reports;
    UniqueFd stop;                  // closing it asks the worker to stop
    EntryCounts* counts = nullptr;  // shared with it; null when none could be made
    bool ended = false;             // it closed its end of the pipe
    std::string place;              // what it works on, as WorkerStuckOn knows it

    explicit Worker(std::string placeKey) : place(std::move(placeKey)) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() {
        if (counts != nullptr) munmap(counts, sizeof *counts);
        if (child <= 0) return;
        reports.reset();
        stop.reset();
        if (ended) {
            ReapChild(child);
            return;
        }
        kill(child, SIGKILL);  // given up; it may stay stuck in the kernel, holding nothing of ours
        StrandWorker(place, child);
    }
};

// The counts a worker keeps up to date for us: a sealed memfd (so the worker can tell it from anything else at its
// descriptor 3) mapped here. Both null when it cannot be made; the worker's last report is all there is then.
UniqueFd MakeSharedCounts(EntryCounts** counts) {
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "counts shared between processes need lock-free atomics");
    *counts = nullptr;
    UniqueFd fd(memfd_create("purgo-trash-counts", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid()) return fd;
    UniqueFd above(fcntl(fd.get(), F_DUPFD_CLOEXEC, 4));  // not where the child's 0 to 3 are set up from
    if (!above.valid() || ftruncate(above.get(), sizeof(EntryCounts)) != 0 ||
        fcntl(above.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return UniqueFd();
    }
    void* shared = mmap(nullptr, sizeof(EntryCounts), PROT_READ | PROT_WRITE, MAP_SHARED, above.get(), 0);
    if (shared == MAP_FAILED) return UniqueFd();
    *counts = new (shared) EntryCounts;
    return above;
}

// Starts the worker with the report pipe as its standard output, /dev/null as its input and error output,
// nothing else open, "/" as its directory and default signal handling. false with errno set when it cannot.
bool StartWorker(const std::string& program, const std::vector<std::string>& arguments, Worker* worker) {
    if (int error = hooks::childStartError.load(std::memory_order_relaxed)) {
        errno = error;
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    UniqueFd readEnd = AboveStandardStreams(UniqueFd(ends[0]));
    UniqueFd writeEnd = AboveStandardStreams(UniqueFd(ends[1]));
    if (!readEnd.valid() || !writeEnd.valid()) return false;
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    UniqueFd stopRead = AboveStandardStreams(UniqueFd(ends[0]));
    UniqueFd stopWrite = AboveStandardStreams(UniqueFd(ends[1]));
    if (!stopRead.valid() || !stopWrite.valid()) return false;
    EntryCounts* counts = nullptr;
    UniqueFd countsFd = MakeSharedCounts(&counts);
    std::vector<char*> argv;
    std::string name = kWorkerName;
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, stopRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (countsFd.valid()) posix_spawn_file_actions_adddup2(&actions, countsFd.get(), STDERR_FILENO + 1);
    // Also what lacks O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&actions, countsFd.valid() ? STDERR_FILENO + 2 : STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");  // pins no mount of ours as its directory
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    int error = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        if (counts != nullptr) munmap(counts, sizeof *counts);
        errno = error;
        return false;
    }
    worker->child = child;
    worker->reports = std::move(readEnd);
    worker->stop = std::move(stopWrite);
    worker->counts = counts;
    return true;
}

// What one worker said.
struct Heard {
    bool started = false;
    bool greeted = false;    // its first record came, with our protocol version
    bool refused = false;    // it speaks another version of the protocol (a worker from another build)
    bool cancelled = false;  // the emptying was cancelled while it worked
    bool answered = false;   // it reached its place (a volume's top directory, the home trash)
    bool finished = false;   // it sent its report
    bool timedOut = false;   // it was given up for saying nothing for too long
    std::vector<std::string> cans;
    std::vector<std::string> unexamined;  // places it could not look at (counted in its report)
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t removed = 0;  // of done: what stays removed if the worker is given up before its report
    uint64_t failed = 0;   // of done, known only from the shared counts
    uint64_t newer = 0;    // likewise
    uint64_t movedAway = 0;
    Report report;
    bool located = false;
    dev_t rootDevice = 0;
    std::string rootPath;
};

void Hear(std::string_view line, Heard& heard) {
    worker::Record record;
    const bool understood = worker::ParseRecord(line, &record);
    if (!heard.greeted) {
        // Anything but our own greeting first: not a worker this program can trust to report truthfully.
        heard.greeted = understood && record.verb == worker::Verb::Hello && record.version == worker::kVersion;
        heard.refused = !heard.greeted;
        return;
    }
    if (!understood) return;  // a line cut short by a worker that died: what it means is not guessed
    switch (record.verb) {
        case worker::Verb::Hello:
        case worker::Verb::Alive:
            break;
        case worker::Verb::Open:
            heard.answered = true;
            break;
        case worker::Verb::Can:
            heard.answered = true;
            heard.cans.push_back(std::move(record.path));
            break;
        case worker::Verb::Kept:
            heard.report.newerEntries = record.newer;
            heard.report.keptInfoFiles = record.lone;
            heard.report.movedAwayEntries = record.moved;
            heard.report.stoppedEntries = record.stopped;
            break;
        case worker::Verb::Unexamined:
            heard.unexamined.push_back(std::move(record.path));
            break;
        case worker::Verb::Progress:
            heard.done = record.done;
            heard.total = record.total;
            heard.removed = record.removed;
            break;
        case worker::Verb::Root:
            heard.rootDevice = static_cast<dev_t>(record.device);
            heard.rootPath = std::move(record.path);
            heard.located = true;
            break;
        case worker::Verb::Report:
            heard.report.removedEntries = record.removed;
            heard.report.failedEntries = record.failed;
            heard.report.firstFailedPath = std::move(record.path);
            heard.finished = true;
            break;
    }
}

// Runs one worker for place (a key naming it) to its end, or until it has said nothing for too long: stallSeconds until
// its greeting (starting a process may take long on a starved machine, and the place is not touched before it),
// answerSeconds from there until it has reached its place, stallSeconds between words after that. onWord is called
// after each word.
Heard RunWorker(const Environment& env, const std::string& place, const std::vector<std::string>& arguments,
                double answerSeconds, const std::function<void(const Heard&)>& onWord) {
    Heard heard;
    if (env.cancel != nullptr && env.cancel->Cancelled()) {
        heard.cancelled = true;
        return heard;
    }
    if (WorkerStuckOn(place)) return heard;  // the last one is still stuck there: not answering, as before
    Worker worker(place);
    if (!StartWorker(WorkerPath(env), arguments, &worker)) return heard;
    heard.started = true;
    auto deadline = Clock::now() + Seconds(env.stallSeconds);
    auto reachBy = deadline;
    std::string pending;
    char chunk[4096];
    while (!worker.ended && !heard.refused) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!heard.cancelled && env.cancel != nullptr && env.cancel->Cancelled()) {
            // Asked to stop, it finishes the entry under way with its .trashinfo and reports; killed after the grace.
            heard.cancelled = true;
            // A byte as well as the end of the pipe: a copy of its write end that some child of the program holds
            // would keep the end from coming.
            if (write(worker.stop.get(), "s", 1) != 1) {
                // Full or gone: the end of the pipe says the same.
            }
            worker.stop.reset();
            deadline = std::min(deadline, Clock::now() + kStopGrace);
            continue;
        }
        pollfd wait[2] = {{worker.reports.get(), POLLIN, 0},
                          {env.cancel && !heard.cancelled ? env.cancel->fd() : -1, POLLIN, 0}};
        int ready = poll(wait, 2, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0 || wait[0].revents == 0) continue;
        ssize_t got = read(worker.reports.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            worker.ended = true;
            break;
        }
        const bool greetedBefore = heard.greeted;
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t newline; !heard.refused && (newline = pending.find('\n')) != std::string::npos;) {
            Hear(std::string_view(pending).substr(0, newline), heard);
            pending.erase(0, newline + 1);
        }
        if (!heard.greeted) continue;  // no word counts before the greeting
        if (!greetedBefore) reachBy = Clock::now() + Seconds(answerSeconds);
        const bool reached = heard.answered || heard.finished || heard.located;
        if (!heard.cancelled) deadline = reached ? Clock::now() + Seconds(env.stallSeconds) : reachBy;
        if (onWord) onWord(heard);
    }
    if (!worker.ended || heard.refused) {
        heard.timedOut = !heard.refused && !heard.cancelled;
        heard.finished = false;
        if (worker.counts != nullptr && !heard.refused) {
            // Its last report may be 50 ms old: what it had dealt with is read from the counts it kept, once it can
            // add nothing more to them.
            kill(worker.child, SIGKILL);
            pollfd end{worker.reports.get(), 0, 0};  // hung up once it has died; one stuck in the kernel adds nothing
            while (poll(&end, 1, 50) < 0 && errno == EINTR) {
            }
            const Progress counted = worker.counts->Snapshot();
            heard.done = counted.done;
            heard.total = counted.total;
            heard.removed = counted.removed;
            heard.failed = worker.counts->failed.load();
            heard.newer = worker.counts->newer.load();
            heard.movedAway = worker.counts->movedAway.load();
        }
    }
    return heard;
}

}  // namespace

Report EmptyAllCans(const Environment& env, const char* rootPath, const std::function<void(Progress)>& progress) {
    Report all;
    const std::string started = std::to_string(WallClockNow());  // the click: what is trashed after it stays
    uint64_t doneBefore = 0;                                     // of the places already dealt with
    uint64_t totalBefore = 0;
    auto tell = [&](uint64_t done, uint64_t total, uint64_t removed) {
        if (progress) progress(Progress{doneBefore + done, totalBefore + total, all.removedEntries + removed});
    };
    auto placesOf = [](const Heard& heard, const std::string& place) {
        return heard.cans.empty() ? std::vector<std::string>{place} : heard.cans;
    };
    auto giveUp = [&](const Heard& heard, const std::string& place) {
        // What it had removed is gone for good, whatever became of the rest.
        all.removedEntries += heard.removed;
        all.failedEntries += heard.failed;
        all.newerEntries += heard.newer;
        all.movedAwayEntries += heard.movedAway;
        const uint64_t left = heard.total > heard.done ? heard.total - heard.done : 0;
        const std::vector<std::string> where = placesOf(heard, place);
        if (heard.cancelled) {
            // Stopped for the cancel: what it had not dealt with stays, and is no failure. A place it had listed and
            // finished was emptied, whatever came after.
            all.stoppedEntries += left;
            const bool finishedAll = heard.total > 0 && left == 0;
            if (!finishedAll) all.notReached.insert(all.notReached.end(), where.begin(), where.end());
            return;
        }
        all.failedEntries += std::max<uint64_t>(left, 1);
        all.notExamined.insert(all.notExamined.end(), where.begin(), where.end());
    };
    tell(0, 0, 0);

    std::string device = "-";
    std::string rootReal;
    dev_t rootDevice = 0;
    if (rootPath != nullptr) {
        Heard located =
            RunWorker(env, std::string("locate ") + rootPath, {"locate", rootPath}, env.probeSeconds, nullptr);
        if (!located.located) {
            if (located.cancelled && !located.finished) {
                all.notReached.push_back(rootPath);
                all.cancelled = true;
            } else if (!located.finished) {
                giveUp(located, rootPath);  // no answer about it: it could not be examined
            } else {
                all.failedEntries += located.report.failedEntries;
                all.notExamined = located.unexamined;
            }
            tell(0, 0, 0);
            return all;
        }
        rootDevice = located.rootDevice;
        device = std::to_string(rootDevice);
        rootReal = located.rootPath;
    }

    struct Place {
        std::vector<std::string> arguments;
        std::string name;
        std::string key;  // the place for WorkerStuckOn: a volume by its mount, which a new mount there is not
        bool home;
    };
    std::vector<Place> places;
    const std::string uid = std::to_string(env.uid);
    places.push_back({{"home", uid, device, started, env.home, env.xdgDataHome},
                      HomeCanPath(env),
                      "home " + HomeCanPath(env),
                      true});
    for (const std::vector<MountEntry>& mounts : CandidateMounts(env, rootPath ? &rootReal : nullptr, rootDevice)) {
        Place place{{"volume", uid, device, started},
                    mounts.front().mountPoint,
                    "volume " + std::to_string(mounts.front().mountId) + " " + mounts.front().mountPoint,
                    false};
        for (const MountEntry& mount : mounts) {
            for (std::string value : {std::to_string(mount.mountId), std::to_string(mount.major),
                                      std::to_string(mount.minor), mount.mountPoint}) {
                place.arguments.push_back(std::move(value));
            }
        }
        places.push_back(std::move(place));
    }

    for (const Place& place : places) {
        if (place.home && place.name.empty()) continue;  // no home to look in
        // A volume gets the probe's time to answer once its worker runs; the home trash is expected to be there
        // and gets more. A place dropped for time is a failure, named.
        Heard heard = RunWorker(env, place.key, place.arguments, place.home ? env.stallSeconds : env.probeSeconds,
                                [&](const Heard& sofar) { tell(sofar.done, sofar.total, sofar.removed); });
        if (heard.finished) {
            all.removedEntries += heard.report.removedEntries;
            all.failedEntries += heard.report.failedEntries;
            if (all.firstFailedPath.empty()) all.firstFailedPath = heard.report.firstFailedPath;
            all.notExamined.insert(all.notExamined.end(), heard.unexamined.begin(), heard.unexamined.end());
            all.newerEntries += heard.report.newerEntries;
            all.keptInfoFiles += heard.report.keptInfoFiles;
            all.movedAwayEntries += heard.report.movedAwayEntries;
            all.stoppedEntries += heard.report.stoppedEntries;
            if (heard.report.stoppedEntries > 0) {
                const std::vector<std::string> where = placesOf(heard, place.name);
                all.notReached.insert(all.notReached.end(), where.begin(), where.end());
            }
        } else {
            giveUp(heard, place.name);
        }
        totalBefore += heard.total;  // a place given up counts as dealt with: what stayed is in failedEntries
        doneBefore = totalBefore;
        tell(0, 0, 0);
    }
    // A cancel that came once everything was done left nothing as it was: it changes nothing.
    all.cancelled = !all.notReached.empty() || all.stoppedEntries > 0;
    const bool nothingStayed = !all.cancelled && all.failedEntries == 0 && all.notExamined.empty() &&
                               all.newerEntries == 0 && all.keptInfoFiles == 0;
    if (rootPath == nullptr && nothingStayed) {
        if (!MarkTrashEmpty(TrashrcPath(env))) {
            // No such file (no file manager keeps one), or it could not be rewritten: the cans are empty either way.
        }
    }
    return all;
}

}  // namespace trash
