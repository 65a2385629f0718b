// EmptyCans: lists every can up front (cheap: names and d_type only), then removal workers pull
// trashed entries from one shared list while the calling thread reports progress.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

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

#include "platform/freedesktop/trash/cancellation.h"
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
// The can's private folder. A trashed directory is renamed into it, within its own can and so atomically, before
// anything inside it is deleted: the walk holds descriptors of the item's folders, so an item moved away mid-walk
// (restored by a file manager, dragged out, moved by a sync tool) would be emptied at its new place. With the rename
// first, either the restore comes first (the rename then fails and the item is left to it, never counted as removed)
// or the emptying does (the restore then finds nothing to move). The name is the one gvfs keeps for the same purpose:
// file managers and trash tools list only files/ and info/, so nothing in it is ever shown, and whatever an emptying
// left there (a crash, a kill) is emptied by the next one, ours or gvfs's.
constexpr char kPrivateFolder[] = "expunged";

struct OpenedCan {
    std::string path;
    UniqueFd canFd;
    UniqueFd filesFd;
    UniqueFd infoFd;
    UniqueFd privateFd;  // kPrivateFolder, when it exists or was needed; invalid otherwise
    FileIdentity volume;
    time_t started = 0;  // when the emptying was asked for, by the volume's clock
};

enum class JobKind : uint8_t {
    Entry,
    EntryWithInfo,
    OrphanInfo,
    Leftover,          // in the private folder: what an earlier emptying did not finish
    LeftoverWithInfo,  // and the .trashinfo it had taken aside with it
};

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

// What an earlier emptying left in the private folder: each item with the .trashinfo it took aside (named as the
// item plus the suffix) is one entry. Not listed to the end, nothing of it is planned: it is tried again next time.
void PlanLeftovers(uint32_t canIndex, int privateFd, Plan& plan) {
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    DirectoryReader reader(privateFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) {
        names.emplace_back(entry.name);
        types.push_back(entry.type);
    }
    if (reader.error() != 0) return;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto listed = [&sorted](const std::string& name) { return std::binary_search(sorted.begin(), sorted.end(), name); };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (EndsWith(name, kInfoSuffix) && listed(name.substr(0, name.size() - kInfoSuffix.size()))) continue;
        const JobKind kind = listed(name + std::string(kInfoSuffix)) ? JobKind::LeftoverWithInfo : JobKind::Leftover;
        plan.jobs.push_back(Job{canIndex, kind, types[i], AddName(plan.names, name.c_str())});
    }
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
    opened.privateFd = OpenCanFolder(opened.canFd.get(), kPrivateFolder, opened.volume);
    const int privateError = opened.privateFd.valid() ? 0 : errno;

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
    const bool needsPrivate = std::any_of(plan.jobs.begin() + static_cast<std::ptrdiff_t>(jobsBefore), plan.jobs.end(),
                                          [](const Job& job) { return job.type == DT_DIR || job.type == DT_UNKNOWN; });
    if (needsPrivate && privateError == ENOENT) {
        if (mkdirat(opened.canFd.get(), kPrivateFolder, 0700) == 0 || errno == EEXIST) {
            opened.privateFd = OpenCanFolder(opened.canFd.get(), kPrivateFolder, opened.volume);
        }
        // Without it, a directory cannot be taken out of reach of a restore: it stays, as a failure (RunJob).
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
    if (opened.privateFd.valid()) PlanLeftovers(canIndex, opened.privateFd.get(), plan);
    plan.cans.push_back(std::move(opened));
    return true;
}

std::string JobPath(const Plan& plan, const Job& job) {
    const OpenedCan& can = plan.cans[job.can];
    const char* folder = job.kind == JobKind::OrphanInfo                                          ? "/info/"
                         : job.kind == JobKind::Leftover || job.kind == JobKind::LeftoverWithInfo ? "/expunged/"
                                                                                                  : "/files/";
    return can.path + folder + (plan.names.c_str() + job.name);
}

enum class Outcome { Removed, Failed, Newer, MovedAway };

struct Tally {
    explicit Tally(EntryCounts& entryCounts) : counts(entryCounts) {}
    EntryCounts& counts;               // each job finished is counted once, by its outcome
    std::atomic<bool> stop{false};     // no further jobs are started: a worker could not go on, or the end
    std::atomic<bool> aborted{false};  // a worker could not go on
    std::mutex mutex;                  // guards firstFailedPath and finishedWorkers
    std::condition_variable changed;
    std::string firstFailedPath;
    unsigned finishedWorkers = 0;

    // Keeps the path of the first failure; may throw, and then the job is not counted.
    Outcome Fail(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        if (firstFailedPath.empty()) firstFailedPath = path;
        return Outcome::Failed;
    }

    void Count(Outcome outcome) {
        switch (outcome) {
            case Outcome::Removed:
                counts.removed.fetch_add(1);
                break;
            case Outcome::Failed:
                counts.failed.fetch_add(1);
                break;
            case Outcome::Newer:
                counts.newer.fetch_add(1);
                break;
            case Outcome::MovedAway:
                counts.movedAway.fetch_add(1);
                break;
        }
    }

    // A worker threw (out of memory) while on job: everything from that job on stays and counts as failed.
    void Abort(const Plan& plan, const Job* job) noexcept {
        aborted.store(true);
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

// A fresh name in the private folder; the process id keeps emptyings of other processes apart, and the rename
// refuses a name that is taken anyway.
std::string PrivateName() {
    static std::atomic<uint64_t> serial{0};
    char name[48];
    std::snprintf(name, sizeof name, "%ld-%llu", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(serial.fetch_add(1)));
    return name;
}

// renameat2(RENAME_NOREPLACE): never replaces what is at the destination. Where the file system does not know the
// flag (EINVAL), a plain rename: a directory replaces only an empty directory, and a taken name is rare.
int RenameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
    int result;
    do {
        result = renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) result = renameat(fromFd, from, toFd, to);
    } while (result != 0 && errno == EINTR);
    return result;
}

// A trashed directory: renamed into the private folder (out of reach of a restore) with its .trashinfo, then
// emptied there. One that cannot be emptied entirely goes back with its .trashinfo, as the failure it is.
Outcome RemoveDirectoryEntry(const OpenedCan& can, const char* name, const std::string& infoName, TreeRemover& remover,
                             Tally& tally) {
    const std::string itemPath = can.path + "/files/" + name;
    if (!can.privateFd.valid()) return tally.Fail(itemPath);
    std::string aside;
    for (int attempt = 0;; ++attempt) {
        aside = PrivateName();
        if (RenameNoReplace(can.filesFd.get(), name, can.privateFd.get(), aside.c_str()) == 0) break;
        if (errno == ENOENT) return Outcome::MovedAway;  // restored (or moved out) first: not ours to remove
        // Moving a directory to another folder rewrites its "..": the user's own directory without u+w gets it back.
        if ((errno == EACCES || errno == EPERM) && attempt == 0 &&
            GrantOwnerAccess(can.filesFd.get(), name, geteuid(), can.volume)) {
            continue;
        }
        if (errno != EEXIST || attempt == 8) return tally.Fail(itemPath);
    }
    // Out of files/, the item can no longer be restored: its .trashinfo goes aside with it, so that a worker killed
    // from here on leaves nothing a file manager lists.
    const std::string asideInfo = aside + std::string(kInfoSuffix);
    bool infoAside = false;
    if (!infoName.empty()) {
        infoAside = RenameNoReplace(can.infoFd.get(), infoName.c_str(), can.privateFd.get(), asideInfo.c_str()) == 0;
    }
    // Puts the item back where it was, the .trashinfo first as a trash tool does it: an item is never back without it.
    auto putBack = [&] {
        if (infoAside) RenameNoReplace(can.privateFd.get(), asideInfo.c_str(), can.infoFd.get(), infoName.c_str());
        return RenameNoReplace(can.privateFd.get(), aside.c_str(), can.filesFd.get(), name) == 0;
    };
    std::string failedPath;
    bool removed = false;
    try {
        removed = remover.Remove(can.privateFd.get(), aside.c_str(), DT_DIR, can.volume, &failedPath);
    } catch (...) {
        putBack();  // out of memory: the emptying ends, and this entry stays as it was
        throw;
    }
    if (removed) {
        const bool infoGone = infoAside ? UnlinkAt(can.privateFd.get(), asideInfo.c_str(), 0) == 0 || errno == ENOENT
                              : infoName.empty()
                                  ? true
                                  : UnlinkAt(can.infoFd.get(), infoName.c_str(), 0) == 0 || errno == ENOENT;
        if (!infoGone)
            return tally.Fail(infoAside ? can.path + "/expunged/" + asideInfo : can.path + "/info/" + infoName);
        return Outcome::Removed;
    }
    const bool back = putBack();
    // failedPath starts with the name aside; back in files/ it is told by the item's own name.
    const std::string below = failedPath.size() > aside.size() ? failedPath.substr(aside.size()) : "";
    return tally.Fail(back ? itemPath + below : can.path + "/expunged/" + aside + below);
}

// One trashed entry: its .trashinfo goes only once the item is out of files/, so a failure never orphans the item.
Outcome RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally) {
    const OpenedCan& can = plan.cans[job.can];
    const char* name = plan.names.c_str() + job.name;
    switch (job.kind) {
        case JobKind::OrphanInfo:
            if (UnlinkAt(can.infoFd.get(), name, 0) == 0 || errno == ENOENT) return Outcome::Removed;
            return tally.Fail(JobPath(plan, job));
        case JobKind::Leftover:
        case JobKind::LeftoverWithInfo: {
            std::string failedPath;
            if (!remover.Remove(can.privateFd.get(), name, job.type, can.volume, &failedPath)) {
                return tally.Fail(can.path + "/expunged/" + failedPath);
            }
            const std::string info = std::string(name) + std::string(kInfoSuffix);
            if (job.kind == JobKind::LeftoverWithInfo && UnlinkAt(can.privateFd.get(), info.c_str(), 0) != 0 &&
                errno != ENOENT) {
                return tally.Fail(can.path + "/expunged/" + info);
            }
            return Outcome::Removed;
        }
        case JobKind::Entry:
        case JobKind::EntryWithInfo:
            break;
    }
    std::string infoName;
    if (job.kind == JobKind::EntryWithInfo) {
        infoName = std::string(name) + std::string(kInfoSuffix);
        // Trashed after the emptying was asked for (onto a place not reached until now): it stays.
        struct stat status;
        if (StatAt(can.infoFd.get(), infoName.c_str(), &status) == 0 && IsNewerThan(status, can.started)) {
            return Outcome::Newer;
        }
    }
    if (job.type != DT_DIR) {
        // Anything else goes with one unlink, which a restore either comes before (the name is gone) or finds done.
        if (UnlinkAt(can.filesFd.get(), name, 0) == 0) {
            if (!infoName.empty() && UnlinkAt(can.infoFd.get(), infoName.c_str(), 0) != 0 && errno != ENOENT) {
                return tally.Fail(can.path + "/info/" + infoName);
            }
            return Outcome::Removed;
        }
        if (errno == ENOENT) return Outcome::MovedAway;
        if (errno != EISDIR) return tally.Fail(can.path + "/files/" + name);
    }
    return RemoveDirectoryEntry(can, name, infoName, remover, tally);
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

Progress EntryCounts::Snapshot() const {
    // removed first: what is counted after it is counted in done as well.
    const uint64_t removedNow = removed.load();
    const uint64_t done = removedNow + failed.load() + newer.load() + movedAway.load() + stopped.load();
    return Progress{done, std::max(done, total.load()), removedNow};
}

Report EmptyCans(const std::vector<Can>& cans, const std::function<void(Progress)>& progress, time_t started,
                 const Cancellation* stop, EntryCounts* counts) {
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
    EntryCounts ownCounts;
    Tally tally(counts != nullptr ? *counts : ownCounts);
    tally.counts.total.store(total);
    if (progress) progress(Progress{0, total, 0});
    auto stopped = [stop] { return stop != nullptr && stop->Cancelled(); };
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
            for (size_t index; !tally.stop.load(std::memory_order_relaxed) && !sharing.Abandoned() && !stopped() &&
                               (index = nextJob.fetch_add(1, std::memory_order_relaxed)) < plan.jobs.size();) {
                current = &plan.jobs[index];
                tally.Count(RunJob(plan, *current, remover, tally));
                current = nullptr;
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
            const Progress now = tally.counts.Snapshot();
            if (progress && now.done != reported && tally.finishedWorkers < workers) {
                reported = now.done;
                lock.unlock();
                progress(now);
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
        if (can.privateFd.valid() && UnlinkAt(can.canFd.get(), kPrivateFolder, AT_REMOVEDIR) != 0) {
            // Something stayed in it (counted as failed), or another emptying is using it: it is emptied next time.
        }
    }
    plan.cans.clear();
    Report report;
    // Entries not started: left by a cancel, or by a worker that could not go on (a failure).
    const uint64_t notStarted = total - tally.counts.Snapshot().done;
    (tally.aborted.load() || sharing.Abandoned() || !stopped() ? tally.counts.failed : tally.counts.stopped)
        .fetch_add(notStarted);
    report.removedEntries = tally.counts.removed.load();
    if (progress) progress(Progress{total, total, report.removedEntries});
    report.failedEntries = tally.counts.failed.load() + plan.failedCans;
    report.newerEntries = tally.counts.newer.load();
    report.movedAwayEntries = tally.counts.movedAway.load();
    report.stoppedEntries = tally.counts.stopped.load();
    report.cancelled = report.stoppedEntries > 0;
    report.keptInfoFiles = plan.keptInfoFiles;
    report.firstFailedPath = !plan.firstFailedCan.empty() ? plan.firstFailedCan : tally.firstFailedPath;
    report.notExamined = std::move(plan.unexaminedCans);
    return report;
}

}  // namespace trash
