// A volume worker's process: started, asked to stop, reaped, or given up and stranded (worker_process.h). A place
// that stops answering (a FUSE server that died, a network gone) can leave its worker stuck in the kernel for good,
// even past SIGKILL; since it was started with posix_spawn with every descriptor but its pipes and counts closed, it
// holds nothing of the program's (instance lock, display connection, settings). Threads of this process could not
// promise that: a thread stuck in the kernel keeps every descriptor of the process open.

#include "platform/freedesktop/trash/worker_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/freedesktop/trash/test_seams.h"

extern char** environ;

namespace trash {
namespace {

constexpr char kWorkerName[] = "purgo-trash-worker";

// The same descriptor at 3 or above, so the child's 0, 1 and 2 can be set up without clobbering it; none
// (errno set) when it cannot be moved.
UniqueFd AboveStandardStreams(UniqueFd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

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

struct Registry {
    std::mutex mutex;
    std::map<std::string, pid_t> stuck;  // place -> the worker still stuck there
};

// Never destroyed: reaper threads may still use it while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// True when the child has ended and is reaped (or is no child of ours any more).
bool Reaped(pid_t child) {
    pid_t done;
    do {
        done = waitpid(child, nullptr, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == child || done < 0;
}

// Takes over a worker that was killed after being given up on place: reaped at once when it has ended, else
// remembered for place and waited for on a thread of its own, which forgets it once it has ended. When no thread
// can be had, it is waited for on the next call for the same place instead.
void StrandWorker(const std::string& place, pid_t child) {
    for (int attempt = 0; attempt < 20; ++attempt) {  // a killed worker that was not stuck ends at once
        if (Reaped(child)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.stuck[place] = child;
    }
    try {
        std::thread([place, child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            Registry& all = TheRegistry();
            std::lock_guard<std::mutex> lock(all.mutex);
            auto found = all.stuck.find(place);
            if (found != all.stuck.end() && found->second == child) all.stuck.erase(found);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: WorkerStuckOn looks at it instead.
    }
}

}  // namespace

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

WorkerProcess::~WorkerProcess() {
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

bool WorkerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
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
    EntryCounts* shared = nullptr;
    UniqueFd countsFd = MakeSharedCounts(&shared);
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
    pid_t started = -1;
    int error = posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        if (shared != nullptr) munmap(shared, sizeof *shared);
        errno = error;
        return false;
    }
    child = started;
    reports = std::move(readEnd);
    stop = std::move(stopWrite);
    counts = shared;
    return true;
}

// A byte as well as the end of the pipe, as a copy of its write end that some child of the program holds would keep
// the end from coming. A worker that has just ended has no reader left on the pipe: the byte then raises SIGPIPE,
// whose default action would end the program, so it is held back on this thread for the write and taken back if the
// write raised it.
void WorkerProcess::AskToStop() {
    sigset_t pipeOnly;
    sigset_t before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    sigset_t pending;
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    if (write(stop.get(), "s", 1) != 1 && errno == EPIPE && !pendingBefore) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    stop.reset();
}

bool WorkerStuckOn(const std::string& place) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.stuck.find(place);
    if (found == registry.stuck.end()) return false;
    // A worker left without a thread to wait for it is looked at here.
    if (found->second > 0 && Reaped(found->second)) {
        registry.stuck.erase(found);
        return false;
    }
    return true;
}

void ReapChild(pid_t child) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        pid_t done = waitpid(child, nullptr, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::thread([child] {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace trash
