// EmptyCans: lists every can up front (cheap: names and d_type only), then removal workers pull
// trashed entries from one shared list while the calling thread reports progress.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/freedesktop/trash/directory_reader.h"
#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/processor_budget.h"
#include "platform/freedesktop/trash/removal_hooks.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/tree_remover.h"
#include "platform/freedesktop/trash/unlink_sharing.h"
#include "platform/freedesktop/trash/wall_clock.h"

namespace trash::hooks {
std::atomic<Now> now{nullptr};
std::atomic<Now> volumeNow{nullptr};
}  // namespace trash::hooks

namespace trash {

time_t WallClockNow() {
    if (hooks::Now hook = hooks::now.load(std::memory_order_relaxed)) return hook();
    return time(nullptr);
}

namespace {

constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr unsigned kMaxWorkers = 4;
// A trash operation writes an item's .trashinfo first and moves the item into files/ after it (so that a crash
// never leaves an item without one). An emptying in between sees a .trashinfo without its item; removing it
// would leave the item, arriving a moment later, without one. So a .trashinfo whose item is missing stays while
// it is younger than this, counted from its last status change (which, unlike the modification time, no one
// can set back). It is no entry yet: neither removed nor failed.
constexpr time_t kNewInfoGraceSeconds = 60;

struct OpenedCan {
    std::string path;
    UniqueFd canFd;
    UniqueFd filesFd;
    UniqueFd infoFd;
    FileIdentity volume;
    time_t started = 0;  // when the emptying was asked for, by the volume's clock
};

enum class JobKind : uint8_t { Entry, EntryWithInfo, OrphanInfo };

struct Job {
    uint32_t can;
    JobKind kind;
    unsigned char type;  // d_type of the entry
    size_t name;         // offset of the NUL-terminated name in Plan::names
};

struct Plan {
    std::vector<OpenedCan> cans;
    std::string names;  // all names, each followed by NUL
    std::vector<Job> jobs;
    uint64_t failedCans = 0;
    std::string firstFailedCan;
    std::vector<std::string> unexaminedCans;
    time_t started = 0;  // when the emptying was asked for
    uint64_t keptInfoFiles = 0;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Opens a folder of the can; the user's own folder gets u+rwx back if it lost it (before the open when that
// failed for it, after it otherwise), since nothing in it could go otherwise.
UniqueFd OpenCanFolder(int canFd, const char* name, const FileIdentity& volume) {
    UniqueFd fd(OpenAt(canFd, name, kOpenDirectoryFlags));
    if (!fd.valid() && errno == EACCES && GrantOwnerAccess(canFd, name, geteuid(), volume)) {
        fd.reset(OpenAt(canFd, name, kOpenDirectoryFlags));
    }
    if (!fd.valid()) return fd;
    FileIdentity identity;
    if (!IdentifyOpenFile(fd.get(), &identity) || !SameMount(identity, volume) || identity.owner != geteuid()) {
        fd.reset();
        errno = EXDEV;  // another mount, or another user's folder: either way not this can's to empty
        return fd;
    }
    if (identity.owner == geteuid() && (identity.mode & S_IRWXU) != S_IRWXU) {
        if (fchmod(fd.get(), (identity.mode & 07777) | S_IRWXU) != 0) {
            // Leave it to the removals to report what could not go.
        }
    }
    return fd;
}

size_t AddName(std::string& names, const char* name) {
    size_t offset = names.size();
    names.append(name);
    names.push_back('\0');
    return offset;
}

// The entry's type, found out with a stat when the file system did not say; DT_UNKNOWN when it is gone.
unsigned char KnownType(int directoryFd, const char* name, unsigned char type) {
    if (type != DT_UNKNOWN) return type;
    struct stat status;
    if (StatAt(directoryFd, name, &status) != 0) return DT_UNKNOWN;
    return S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
}

// Written after the emptying was asked for: not part of it (the comparison is in whole seconds).
bool IsNewerThan(const struct stat& status, time_t started) { return status.st_ctime > started; }

// Now by the clock that stamps change times in info/: a network file system's server stamps them by its own,
// which may be minutes off from this machine's. Setting the folder's access time makes the file system stamp its
// change time now; this machine's clock where that cannot be done (a read-only volume, where nothing goes anyway).
time_t VolumeNow(int infoFd) {
    if (hooks::Now hook = hooks::volumeNow.load(std::memory_order_relaxed)) return hook();
    const timespec accessedNow[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    struct stat status;
    if (futimens(infoFd, accessedNow) == 0 && fstat(infoFd, &status) == 0) return status.st_ctime;
    return WallClockNow();
}

bool IsNew(int infoFd, const char* name, time_t now, time_t started) {
    struct stat status;
    return StatAt(infoFd, name, &status) == 0 &&
           (now - status.st_ctime < kNewInfoGraceSeconds || IsNewerThan(status, started));
}

// Opens one can and appends its entries to the plan; false when the can itself cannot be used or listed
// entirely, and then nothing of it is planned.
bool PlanCan(const Can& can, time_t started, Plan& plan) {
    OpenedCan opened;
    opened.path = can.path;
    opened.canFd.reset(open(can.path.c_str(), kOpenDirectoryFlags));
    if (!opened.canFd.valid()) return errno == ENOENT;  // a can that went away meanwhile is simply empty
    FileIdentity identity;
    if (!IdentifyVolume(opened.canFd.get(), &identity) ||
        (can.inode != 0 && (identity.device != can.device || identity.inode != can.inode))) {
        return false;  // not the directory that was found: replaced since, leave it alone
    }
    if (identity.owner != geteuid()) {
        return false;  // another user's can (a home trash reached through someone else's $HOME): not ours to empty
    }
    for (const OpenedCan& earlier : plan.cans) {
        if (SameFile(earlier.volume, identity)) return true;  // listed twice: already planned
    }
    opened.volume = identity;
    opened.filesFd = OpenCanFolder(opened.canFd.get(), "files", opened.volume);
    if (!opened.filesFd.valid() && errno != ENOENT) return false;
    opened.infoFd = OpenCanFolder(opened.canFd.get(), "info", opened.volume);
    if (!opened.infoFd.valid() && errno != ENOENT) return false;

    const uint32_t canIndex = static_cast<uint32_t>(plan.cans.size());
    // files/ is listed before info/: a trash tool writes an item's .trashinfo before it moves the item in, so
    // every item listed has its .trashinfo listed too, and one arriving between the listings leaves only a new
    // .trashinfo, which stays for its first minute.
    const size_t jobsBefore = plan.jobs.size();
    const size_t namesBefore = plan.names.size();
    auto forgetEntries = [&] {
        plan.jobs.resize(jobsBefore);
        plan.names.resize(namesBefore);
    };
    if (opened.filesFd.valid()) {
        DirectoryReader reader(opened.filesFd.get());
        DirectoryEntry entry;
        while (reader.Next(&entry)) {
            plan.jobs.push_back(Job{canIndex, JobKind::Entry, entry.type, AddName(plan.names, entry.name)});
        }
        // Entries not read would leave their .trashinfo looking orphaned: this can is left as it is.
        if (reader.error() != 0) {
            forgetEntries();
            return false;
        }
    }
    // .trashinfo names, kept aside (in their own buffer) until every entry of files/ has claimed its own.
    std::string infoNames;
    std::vector<size_t> infoOffsets;
    if (opened.infoFd.valid()) {
        DirectoryReader reader(opened.infoFd.get());
        DirectoryEntry entry;
        while (reader.Next(&entry)) {
            if (!EndsWith(entry.name, kInfoSuffix)) continue;  // not ours to remove
            unsigned char type = KnownType(opened.infoFd.get(), entry.name, entry.type);
            if (type == DT_DIR || type == DT_UNKNOWN) continue;  // a directory is no .trashinfo; gone is gone
            infoOffsets.push_back(AddName(infoNames, entry.name));
        }
        // Names not read would look like items without a .trashinfo; nothing is decided on half a listing.
        if (reader.error() != 0) {
            forgetEntries();
            return false;
        }
    }
    std::vector<std::string_view> sortedInfo;
    sortedInfo.reserve(infoOffsets.size());
    for (size_t offset : infoOffsets) sortedInfo.emplace_back(infoNames.c_str() + offset);
    std::sort(sortedInfo.begin(), sortedInfo.end());
    std::vector<bool> claimed(sortedInfo.size(), false);
    std::string infoName;
    for (size_t i = jobsBefore; i < plan.jobs.size(); ++i) {
        infoName.assign(plan.names.c_str() + plan.jobs[i].name).append(kInfoSuffix);
        auto found = std::lower_bound(sortedInfo.begin(), sortedInfo.end(), std::string_view(infoName));
        if (found != sortedInfo.end() && *found == infoName) {
            claimed[static_cast<size_t>(found - sortedInfo.begin())] = true;
            plan.jobs[i].kind = JobKind::EntryWithInfo;
        }
    }
    // Ages on this volume are measured by its own clock, and so is the moment the emptying was asked for. A
    // volume time between this machine's before and after the reading is the same clock (a second may turn between).
    const time_t localBefore = WallClockNow();
    const time_t now = opened.infoFd.valid() ? VolumeNow(opened.infoFd.get()) : localBefore;
    const time_t localAfter = WallClockNow();
    const time_t skew = now < localBefore ? now - localBefore : now > localAfter ? now - localAfter : 0;
    opened.started = started + skew;
    std::string orphan;
    for (size_t i = 0; i < sortedInfo.size(); ++i) {
        if (claimed[i]) continue;
        orphan.assign(sortedInfo[i]);
        if (IsNew(opened.infoFd.get(), orphan.c_str(), now, opened.started)) {
            ++plan.keptInfoFiles;
            continue;
        }
        plan.jobs.push_back(Job{canIndex, JobKind::OrphanInfo, DT_REG, AddName(plan.names, orphan.c_str())});
    }
    plan.cans.push_back(std::move(opened));
    return true;
}

std::string JobPath(const Plan& plan, const Job& job) {
    const OpenedCan& can = plan.cans[job.can];
    return can.path + (job.kind == JobKind::OrphanInfo ? "/info/" : "/files/") + (plan.names.c_str() + job.name);
}

struct Tally {
    std::atomic<uint64_t> done{0};  // jobs finished, each counted once in removed or failed
    std::atomic<uint64_t> removed{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> newer{0};  // entries trashed after the emptying was asked for, left alone
    std::atomic<bool> stop{false};   // set when a worker could not go on: no further jobs are started
    std::mutex mutex;                // guards firstFailedPath and finishedWorkers
    std::condition_variable changed;
    std::string firstFailedPath;
    unsigned finishedWorkers = 0;

    void Fail(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (firstFailedPath.empty()) firstFailedPath = path;  // may throw: then the job is not counted here
        }
        failed.fetch_add(1, std::memory_order_relaxed);
    }

    // A worker threw (out of memory) while on job: everything from that job on stays and counts as failed.
    void Abort(const Plan& plan, const Job* job) noexcept {
        stop.store(true, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex);
        if (!firstFailedPath.empty() || job == nullptr) return;
        try {
            firstFailedPath = JobPath(plan, *job);
        } catch (...) {
            // No memory even for the path: the count still says what stayed.
        }
    }
};

// How many directories each removal thread may hold open: what the descriptor limit leaves after the cans' own
// and a reserve (for the process, the helpers' copies and the reports), shared out; never more than the default.
size_t OpenDirectoryWindow(unsigned threads, size_t cans) {
    constexpr rlim_t kReserved = 16;
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return TreeRemover::kDefaultOpenDirectoryLimit;
    }
    const rlim_t taken = kReserved + 3 * static_cast<rlim_t>(cans);
    const rlim_t spare = limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
    // Each directory held may have a copy out with the helpers as well.
    const rlim_t each = spare / (2 * static_cast<rlim_t>(threads));
    return static_cast<size_t>(std::clamp<rlim_t>(each, 1, TreeRemover::kDefaultOpenDirectoryLimit));
}

// One trashed entry: the item in files/ first, then its .trashinfo, so a failure never orphans the item.
void RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally) {
    const OpenedCan& can = plan.cans[job.can];
    const char* name = plan.names.c_str() + job.name;
    if (job.kind == JobKind::OrphanInfo) {
        if (UnlinkAt(can.infoFd.get(), name, 0) == 0 || errno == ENOENT) {
            tally.removed.fetch_add(1, std::memory_order_relaxed);
        } else {
            tally.Fail(JobPath(plan, job));
        }
        return;
    }
    std::string infoName;
    if (job.kind == JobKind::EntryWithInfo) {
        infoName = std::string(name) + std::string(kInfoSuffix);
        // Trashed after the emptying was asked for (onto a place not reached until now): it stays.
        struct stat status;
        if (StatAt(can.infoFd.get(), infoName.c_str(), &status) == 0 && IsNewerThan(status, can.started)) {
            tally.newer.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    std::string failedPath;
    if (!remover.Remove(can.filesFd.get(), name, job.type, can.volume, &failedPath)) {
        tally.Fail(can.path + "/files/" + failedPath);
        return;
    }
    if (job.kind == JobKind::EntryWithInfo) {
        if (UnlinkAt(can.infoFd.get(), infoName.c_str(), 0) != 0 && errno != ENOENT) {
            tally.Fail(can.path + "/info/" + infoName);
            return;
        }
    }
    tally.removed.fetch_add(1, std::memory_order_relaxed);
}

// Joins the workers however the calling thread leaves, telling them to stop first when it leaves early.
class WorkerThreads {
public:
    explicit WorkerThreads(Tally& tally) : tally_(tally) {}
    ~WorkerThreads() {
        if (threads.empty()) return;
        tally_.stop.store(true, std::memory_order_relaxed);
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<std::thread> threads;

private:
    Tally& tally_;
};

}  // namespace

Report EmptyCans(const std::vector<Can>& cans, const std::function<void(Progress)>& progress, time_t started) {
    Plan plan;
    plan.started = started != 0 ? started : WallClockNow();
    for (const Can& can : cans) {
        if (!PlanCan(can, plan.started, plan)) {
            ++plan.failedCans;
            if (plan.firstFailedCan.empty()) plan.firstFailedCan = can.path;
            plan.unexaminedCans.push_back(can.path);
        }
    }
    const uint64_t total = plan.jobs.size();
    if (progress) progress(Progress{0, total, 0});

    Tally tally;
    std::atomic<size_t> nextJob{0};
    // One removal thread per processor this process may use, not per processor of the machine: under taskset or a
    // CPU quota more threads would only take turns on the same processors (see processor_budget.h).
    unsigned workers = std::clamp(ProcessorsThisProcessMayUse(), 1u, kMaxWorkers);
    if (total == 0) workers = 0;  // with even one entry the others help: it may be one huge directory
    UnlinkSharing sharing(workers);
    const size_t window = OpenDirectoryWindow(std::max(workers, 1u), plan.cans.size());
    // Any exception on a worker (there is only std::bad_alloc to expect) ends the emptying: the job under way and
    // the ones not started stay and are counted as failed; nothing is left open.
    auto work = [&](UnlinkSharing* helpers) noexcept {
        const Job* current = nullptr;
        try {
            TreeRemover remover(window, helpers);
            for (size_t index; !tally.stop.load(std::memory_order_relaxed) && !sharing.Abandoned() &&
                               (index = nextJob.fetch_add(1, std::memory_order_relaxed)) < plan.jobs.size();) {
                current = &plan.jobs[index];
                RunJob(plan, *current, remover, tally);
                current = nullptr;
                tally.done.fetch_add(1, std::memory_order_relaxed);
            }
        } catch (...) {
            tally.Abort(plan, current);
        }
    };
    UnlinkSharing* const helpers = workers > 1 ? &sharing : nullptr;
    {
        WorkerThreads running(tally);
        running.threads.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) {
            try {
                running.threads.emplace_back([&] {
                    work(helpers);
                    // Out of entries: help whoever still empties a big directory.
                    sharing.HelpUntilOwnersFinish();
                    std::lock_guard<std::mutex> lock(tally.mutex);
                    ++tally.finishedWorkers;
                    tally.changed.notify_all();
                });
            } catch (const std::system_error&) {
                for (unsigned missing = i; missing < workers; ++missing) sharing.Resign();
                workers = i;
                break;
            }
        }
        if (workers == 0) work(nullptr);  // no thread to be had: empty on the calling thread, progress at the end
        std::unique_lock<std::mutex> lock(tally.mutex);
        uint64_t reported = 0;
        while (tally.finishedWorkers < workers) {
            tally.changed.wait_for(lock, kProgressInterval);
            uint64_t done = tally.done.load(std::memory_order_relaxed);
            if (progress && done != reported && tally.finishedWorkers < workers) {
                reported = done;
                lock.unlock();
                progress(Progress{done, total, tally.removed.load(std::memory_order_relaxed)});
                lock.lock();
            }
        }
    }

    for (OpenedCan& can : plan.cans) {
        // The size cache goes rather than being truncated: readers treat a missing cache like an empty one,
        // and unlinking can never write through a hard link into data outside the can.
        if (UnlinkAt(can.canFd.get(), "directorysizes", 0) != 0) {
            // Absent already, or not a plain file: nothing to clear.
        }
    }
    plan.cans.clear();
    Report report;
    const uint64_t done = tally.done.load();
    report.removedEntries = tally.removed.load();
    if (progress) progress(Progress{total, total, report.removedEntries});
    report.failedEntries = tally.failed.load() + (total - done) + plan.failedCans;
    report.newerEntries = tally.newer.load();
    report.keptInfoFiles = plan.keptInfoFiles;
    report.firstFailedPath = !plan.firstFailedCan.empty() ? plan.firstFailedCan : tally.firstFailedPath;
    report.notExamined = std::move(plan.unexaminedCans);
    return report;
}

}  // namespace trash
