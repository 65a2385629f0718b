// EmptyCans: opens every can and counts its entries, then removal workers take the trashed items as files/ lists
// them, a bounded batch at a time in inode order, while the calling thread reports progress; the .trashinfo files
// left without their item go last.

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
#include "platform/freedesktop/trash/test_seams.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/tree_remover.h"
#include "platform/freedesktop/trash/unlink_sharing.h"
#include "platform/freedesktop/trash/wall_clock.h"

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

// The names a folder held when it was listed, as a bitmap of their hashes (dozens of bits per name, at most 4 MiB):
// a name whose two bits are not both set was certainly not there; one whose bits are set almost certainly was.
class NameSet {
public:
    // folderBytes: the folder's size (st_size), which grows with its entries.
    void Reserve(uint64_t folderBytes) {
        size_t bits = size_t{1} << 16;
        while (bits < folderBytes * 4 && bits < (size_t{1} << 25)) bits <<= 1;
        bits_.assign(bits / 64, 0);
    }
    // Each name sets two bits, from the two halves of its hash: with dozens of bits per name, a name not added
    // finds both set about once in a thousand.
    void Add(std::string_view name) {
        if (bits_.empty()) return;
        const uint64_t hash = Hash(name);
        Set(hash);
        Set(hash >> 32);
    }
    bool MayHold(std::string_view name) const {
        if (bits_.empty()) return false;
        const uint64_t hash = Hash(name);
        return IsSet(hash) && IsSet(hash >> 32);
    }

private:
    static uint64_t Hash(std::string_view name) {  // FNV-1a
        uint64_t hash = 14695981039346656037ull;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash ^ (hash >> 29);
    }
    void Set(uint64_t hash) {
        const uint64_t bit = hash & (bits_.size() * 64 - 1);
        bits_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    bool IsSet(uint64_t hash) const {
        const uint64_t bit = hash & (bits_.size() * 64 - 1);
        return (bits_[bit / 64] >> (bit % 64)) & 1;
    }
    std::vector<uint64_t> bits_;
};

// The items of files/ are taken as it lists them, kBatchEntries at a time (and kBatchBytes of names), each batch in
// the order of the items' inode numbers: consecutive unlinks then change the same inode table blocks, which the
// journal takes in once per transaction (see tree_remover.cpp). Memory stays the same however many items there are.
constexpr size_t kBatchEntries = 32768;
constexpr size_t kBatchBytes = 1u << 20;
// A removal thread takes at most this many items of a batch at once, consecutive so that each works on inodes of
// its own; and at most a kRunsPerThread-th of its share of the batch, so that a small batch is still shared out
// evenly: an item may be a folder of thousands of files, and a few such in one thread's run kept the other waiting
// (100 folders and 1,000 files in two runs of 256 took a fifth longer than in runs of a few items).
constexpr size_t kRunEntries = 256;
constexpr size_t kRunsPerThread = 32;

struct OpenedCan {
    std::string path;
    UniqueFd canFd;
    UniqueFd filesFd;
    UniqueFd infoFd;
    UniqueFd privateFd;  // kPrivateFolder, when it exists or was needed; invalid otherwise
    FileIdentity volume;
    time_t started = 0;     // when the emptying was asked for, by the volume's clock
    uint64_t items = 0;     // entries of files/ when counted
    uint64_t orphans = 0;   // .trashinfo files without an item when counted, old enough to go
    time_t orphansNow = 0;  // the volume's clock their age was taken by
    // Every .trashinfo then was at least as old as the click: no item counted can have been trashed after it.
    bool olderThanClick = false;
    NameSet listed;  // the names of files/ when counted
};

// A job is what an earlier emptying left in the private folder; the items of files/ are streamed (ItemStream).
enum class JobKind : uint8_t {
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
    std::string names;      // the names of jobs, each followed by NUL
    std::vector<Job> jobs;  // what earlier emptyings left in the private folders; the items of files/ are streamed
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
// item plus the suffix) is one entry. Not listed to the end, nothing of it is planned (false): it is tried again
// next time.
bool PlanLeftovers(uint32_t canIndex, int privateFd, Plan& plan) {
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    DirectoryReader reader(privateFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) {
        names.emplace_back(entry.name);
        types.push_back(entry.type);
    }
    if (reader.error() == ENOENT) return true;  // removed meanwhile (by an emptying elsewhere): nothing is left in it
    if (reader.error() != 0) return false;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    auto listed = [&sorted](const std::string& name) { return std::binary_search(sorted.begin(), sorted.end(), name); };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (EndsWith(name, kInfoSuffix) && listed(name.substr(0, name.size() - kInfoSuffix.size()))) continue;
        const JobKind kind = listed(name + std::string(kInfoSuffix)) ? JobKind::LeftoverWithInfo : JobKind::Leftover;
        plan.jobs.push_back(Job{canIndex, kind, types[i], AddName(plan.names, name.c_str())});
    }
    return true;
}

// Reads a directory to its end, each entry to each; false when it could not be read to the end. The descriptor is
// back at the directory's start afterwards.
template <typename Each>
bool ListToTheEnd(int directoryFd, Each each) {
    DirectoryReader reader(directoryFd);
    DirectoryEntry entry;
    while (reader.Next(&entry)) each(entry);
    return reader.error() == 0 && lseek(directoryFd, 0, SEEK_SET) == 0;
}

// Opens one can, counts its items and plans what an earlier emptying left in its private folder; false when the
// can itself cannot be used or its files/ or info/ cannot be listed to the end, and then nothing of it is touched.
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
    // Both folders are listed to their end before anything goes: names not read would leave a .trashinfo looking
    // orphaned, or an item looking as if it had none; nothing is decided on half a listing. The listing of files/
    // is what this emptying takes: an item that comes into files/ later stays, and so does its .trashinfo.
    bool sawDirectory = false;
    if (opened.filesFd.valid()) {
        // A folder's size grows with its entries on every file system (ext4, btrfs, xfs: bytes of its entries;
        // tmpfs: 20 for each): bits for four times that keep mistaken names rare.
        struct stat filesStatus;
        opened.listed.Reserve(
            fstat(opened.filesFd.get(), &filesStatus) == 0 ? static_cast<uint64_t>(filesStatus.st_size) : 0);
        if (!ListToTheEnd(opened.filesFd.get(), [&](const DirectoryEntry& entry) {
                ++opened.items;
                opened.listed.Add(entry.name);
                if (entry.type == DT_DIR || entry.type == DT_UNKNOWN) sawDirectory = true;
            })) {
            return false;
        }
    }
    if (sawDirectory && privateError == ENOENT) {
        if (mkdirat(opened.canFd.get(), kPrivateFolder, 0700) == 0 || errno == EEXIST) {
            opened.privateFd = OpenCanFolder(opened.canFd.get(), kPrivateFolder, opened.volume);
        }
        // Without it, a directory cannot be taken out of reach of a restore: it stays, as a failure (RunJob).
    }
    // When info/ changed last, before the clock is read there (which changes it).
    struct stat infoStatus;
    const bool infoChanged = opened.infoFd.valid() && fstat(opened.infoFd.get(), &infoStatus) == 0;
    // Ages on this volume are measured by its own clock, and so is the moment the emptying was asked for. A
    // volume time between this machine's before and after the reading is the same clock (a second may turn between).
    const time_t localBefore = WallClockNow();
    const time_t now = opened.infoFd.valid() ? VolumeNow(opened.infoFd.get()) : localBefore;
    const time_t localAfter = WallClockNow();
    const time_t skew = now < localBefore ? now - localBefore : now > localAfter ? now - localAfter : 0;
    opened.started = started + skew;
    opened.orphansNow = now;
    // A trash tool writes an item's .trashinfo before it moves the item in: if info/ had not changed since the click
    // by the time files/ was listed, no item listed was trashed after it, and no age needs looking at. Otherwise
    // (a volume reached a while after the click, a trashing in between) each item's .trashinfo is looked at.
    opened.olderThanClick = !opened.infoFd.valid() || (infoChanged && infoStatus.st_ctime <= opened.started);
    if (opened.infoFd.valid()) {
        const int infoFd = opened.infoFd.get();
        if (!ListToTheEnd(infoFd, [&](const DirectoryEntry& entry) {
                if (!EndsWith(entry.name, kInfoSuffix)) return;  // not ours to remove
                const std::string_view item(entry.name, std::strlen(entry.name) - kInfoSuffix.size());
                if (opened.listed.MayHold(item)) return;  // with its item
                const unsigned char type = KnownType(infoFd, entry.name, entry.type);
                if (type == DT_DIR || type == DT_UNKNOWN) return;  // a directory is no .trashinfo; gone is gone
                if (IsNew(infoFd, entry.name, now, opened.started)) {
                    ++plan.keptInfoFiles;
                } else {
                    ++opened.orphans;
                }
            })) {
            return false;
        }
    }
    const uint32_t canIndex = static_cast<uint32_t>(plan.cans.size());
    if (opened.privateFd.valid() && !PlanLeftovers(canIndex, opened.privateFd.get(), plan)) {
        // What stays there still takes its room: a failure, named, while the rest of the can goes.
        const std::string privatePath = can.path + "/" + kPrivateFolder;
        ++plan.failedCans;
        if (plan.firstFailedCan.empty()) plan.firstFailedCan = privatePath;
        plan.unexaminedCans.push_back(privatePath);
    }
    plan.cans.push_back(std::move(opened));
    return true;
}

// The items of the cans' files/, handed to the removal threads a run at a time: each can in turn, each batch read
// from its files/ sorted by inode number. What the batch holds of a name is a copy: nothing is allocated per name.
class ItemStream {
public:
    struct Item {
        uint64_t inode;
        uint32_t name;  // offset in the names of the batch, or of the run
        unsigned char type;
        bool mayBeNew;  // its .trashinfo may have come after the click: its age is looked at
    };
    struct Run {
        uint32_t can = 0;
        std::vector<Item> items;
        std::string names;
    };

    // threads: how many removal threads take runs.
    ItemStream(Plan& plan, unsigned threads)
        : plan_(plan),
          threads_(std::max(threads, 1u)),
          reader_(-1),
          streamed_(plan.cans.size(), 0),
          readToTheEnd_(plan.cans.size(), false) {
        StartCan();
    }

    // Items of the can listed that its files/ no longer held when read again (restored or moved out meanwhile);
    // 0 for a can whose files/ was not read to its end.
    uint64_t Gone(size_t can) const {
        if (!readToTheEnd_[can]) return 0;
        return plan_.cans[can].items - std::min(plan_.cans[can].items, streamed_[can]);
    }

    // Fills run with the next items (of one can); false when every can's files/ has been read to its end.
    bool Take(Run* run) {
        std::lock_guard<std::mutex> lock(mutex_);
        run->items.clear();
        run->names.clear();
        while (next_ == batch_.size()) {
            if (can_ == plan_.cans.size()) return false;
            if (!ReadBatch()) {
                ++can_;
                StartCan();
            }
        }
        run->can = static_cast<uint32_t>(can_);
        const size_t share = std::clamp<size_t>(batch_.size() / (threads_ * kRunsPerThread), 1, kRunEntries);
        const size_t end = std::min(batch_.size(), next_ + share);
        for (; next_ < end; ++next_) {
            Item item = batch_[next_];
            const char* name = names_.c_str() + item.name;
            item.name = static_cast<uint32_t>(run->names.size());
            run->names.append(name).push_back('\0');
            run->items.push_back(item);
        }
        return true;
    }

    // Cans whose files/ could not be read to the end this time (their listing was complete when counted).
    const std::vector<uint32_t>& brokenOff() const { return brokenOff_; }

private:
    void StartCan() {
        batch_.clear();
        names_.clear();
        next_ = 0;
        if (can_ < plan_.cans.size()) reader_.Reset(plan_.cans[can_].filesFd.get());
    }

    // Reads the next batch of the current can; false at the end of its files/.
    bool ReadBatch() {
        batch_.clear();
        names_.clear();
        next_ = 0;
        OpenedCan& can = plan_.cans[can_];
        if (!can.filesFd.valid()) return false;
        DirectoryEntry entry;
        while (batch_.size() < kBatchEntries && names_.size() < kBatchBytes && reader_.Next(&entry)) {
            if (!can.listed.MayHold(entry.name)) continue;  // trashed since the listing: not part of this emptying
            ++streamed_[can_];
            batch_.push_back(Item{entry.inode, static_cast<uint32_t>(names_.size()), entry.type, true});
            names_.append(entry.name).push_back('\0');
        }
        if (reader_.error() != 0 && (brokenOff_.empty() || brokenOff_.back() != can_)) {
            brokenOff_.push_back(static_cast<uint32_t>(can_));
        }
        if (batch_.empty() && reader_.error() == 0) readToTheEnd_[can_] = true;
        if (batch_.empty()) return false;
        // A trash tool writes an item's .trashinfo before it moves the item in: the report of every item read is
        // in by now.
        for (Item& item : batch_) item.mayBeNew = !can.olderThanClick;
        std::sort(batch_.begin(), batch_.end(), [](const Item& a, const Item& b) { return a.inode < b.inode; });
        return true;
    }

    Plan& plan_;
    const unsigned threads_;
    std::mutex mutex_;
    size_t can_ = 0;
    DirectoryReader reader_;
    std::vector<Item> batch_;
    std::string names_;
    size_t next_ = 0;
    std::vector<uint32_t> brokenOff_;
    std::vector<uint64_t> streamed_;  // items read again of each can that were listed
    std::vector<bool> readToTheEnd_;
};

std::string JobPath(const Plan& plan, const Job& job) {
    const OpenedCan& can = plan.cans[job.can];
    return can.path + "/expunged/" + (plan.names.c_str() + job.name);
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
    // The same for an item of files/ (item null when there was none under way).
    void Abort(const Plan& plan, const Job* job, uint32_t can = 0, const char* item = nullptr) noexcept {
        aborted.store(true);
        stop.store(true, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex);
        if (!firstFailedPath.empty() || (job == nullptr && item == nullptr)) return;
        try {
            firstFailedPath = job != nullptr ? JobPath(plan, *job) : plan.cans[can].path + "/files/" + item;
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

// A rename that never replaces, where the file system does not know RENAME_NOREPLACE (NFS, many FUSE file systems).
// A plain rename would put a .trashinfo back over the one of an item trashed meanwhile under the same name (free
// while the first was aside). A file is linked to its new name, which a taken name refuses, then unlinked from the
// old one; a directory, which cannot be linked, is renamed only when nothing is at the new name (it then replaces
// at most an empty directory made in between).
int RenameWithoutTheFlag(int fromFd, const char* from, int toFd, const char* to) {
    struct stat status;
    if (fstatat(fromFd, from, &status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(status.st_mode)) {
        if (linkat(fromFd, from, toFd, to, 0) == 0) {
            if (unlinkat(fromFd, from, 0) == 0 || errno == ENOENT) return 0;
            const int error = errno;
            if (unlinkat(toFd, to, 0) != 0) {
                // Left with two names: the next emptying takes the extra one for what it is.
            }
            errno = error;
            return -1;
        }
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;  // EEXIST among them
        // No hard links on this file system: as for a directory.
    }
    if (fstatat(toFd, to, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return renameat(fromFd, from, toFd, to);
}

// renameat2(RENAME_NOREPLACE): never replaces what is at the destination (EEXIST).
int RenameNoReplace(int fromFd, const char* from, int toFd, const char* to) {
    int result;
    do {
        if (hooks::noRenameNoReplace.load(std::memory_order_relaxed)) {
            result = -1;
            errno = EINVAL;
        } else {
            result = renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE);
        }
        if (result != 0 && errno == EINVAL) result = RenameWithoutTheFlag(fromFd, from, toFd, to);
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
        if (errno == ENOENT) {
            // Restored (or moved out) first: not ours to remove. Still there, it is the private folder that went (an
            // emptying of the same can elsewhere removed it once empty): the item stayed, a failure.
            struct stat status;
            if (StatAt(can.filesFd.get(), name, &status) != 0 && errno == ENOENT) return Outcome::MovedAway;
            return tally.Fail(itemPath);
        }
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

// What an earlier emptying left in the private folder: the item, then the .trashinfo it had taken aside.
Outcome RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally) {
    const OpenedCan& can = plan.cans[job.can];
    const char* name = plan.names.c_str() + job.name;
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

// The name of an item's .trashinfo, in buffer; false when the name would be too long for one to exist.
bool InfoNameOf(const char* name, char (&buffer)[NAME_MAX + 1]) {
    const size_t length = std::strlen(name);
    if (length + kInfoSuffix.size() > NAME_MAX) return false;
    std::memcpy(buffer, name, length);
    std::memcpy(buffer + length, kInfoSuffix.data(), kInfoSuffix.size());
    buffer[length + kInfoSuffix.size()] = '\0';
    return true;
}

// One item of files/: its .trashinfo goes only once the item is out of files/, so a failure never orphans the item.
// mayBeNew: its .trashinfo may have been written after the click, so its age is looked at.
Outcome RunItem(const OpenedCan& can, const char* name, unsigned char type, bool mayBeNew, TreeRemover& remover,
                Tally& tally) {
    char infoName[NAME_MAX + 1];
    const bool mayHaveInfo = can.infoFd.valid() && InfoNameOf(name, infoName);
    struct stat info;
    bool infoKnown = false;  // info holds the .trashinfo's status
    if (mayHaveInfo && mayBeNew) {
        infoKnown = StatAt(can.infoFd.get(), infoName, &info) == 0;
        // Trashed after the emptying was asked for (onto a place not reached until now): it stays.
        if (infoKnown && !S_ISDIR(info.st_mode) && IsNewerThan(info, can.started)) return Outcome::Newer;
    }
    if (type != DT_DIR) {
        // Anything else goes with one unlink, which a restore either comes before (the name is gone) or finds done.
        if (UnlinkAt(can.filesFd.get(), name, 0) == 0) {
            // Its .trashinfo, if it has one: a directory of that name is none, and stays.
            if (mayHaveInfo && UnlinkAt(can.infoFd.get(), infoName, 0) != 0 && errno != ENOENT && errno != EISDIR) {
                return tally.Fail(can.path + "/info/" + infoName);
            }
            return Outcome::Removed;
        }
        if (errno == ENOENT) return Outcome::MovedAway;
        if (errno != EISDIR) return tally.Fail(can.path + "/files/" + name);
    }
    // A directory's .trashinfo is taken aside with it, so it has to be known to be one.
    if (mayHaveInfo && !infoKnown) infoKnown = StatAt(can.infoFd.get(), infoName, &info) == 0;
    const bool hasInfo = infoKnown && !S_ISDIR(info.st_mode);
    return RemoveDirectoryEntry(can, name, hasInfo ? std::string(infoName) : std::string(), remover, tally);
}

// The .trashinfo files of a can counted as orphans (no item in files/ when it was listed, and old enough), once its
// items are dealt with: each goes, unless its item has come since (a trashing under way: then it is a newer entry,
// and stays). Whatever else info/ holds stays: the .trashinfo of the items that stayed, and what came meanwhile.
void RemoveOrphanInfo(OpenedCan& can, Tally& tally, const std::function<bool()>& stopped,
                      const std::function<void(Progress)>& progress) {
    if (!can.infoFd.valid() || can.orphans == 0) return;
    uint64_t left = can.orphans;
    auto reported = std::chrono::steady_clock::now();
    DirectoryReader reader(can.infoFd.get());
    DirectoryEntry entry;
    while (left > 0 && !stopped() && reader.Next(&entry)) {
        if (!EndsWith(entry.name, kInfoSuffix)) continue;
        const size_t itemLength = std::strlen(entry.name) - kInfoSuffix.size();
        if (can.listed.MayHold(std::string_view(entry.name, itemLength))) continue;
        const unsigned char type = KnownType(can.infoFd.get(), entry.name, entry.type);
        if (type == DT_DIR || type == DT_UNKNOWN) continue;
        if (IsNew(can.infoFd.get(), entry.name, can.orphansNow, can.started)) continue;  // kept, or came meanwhile
        --left;
        if (progress && std::chrono::steady_clock::now() - reported >= kProgressInterval) {
            progress(tally.counts.Snapshot());
            reported = std::chrono::steady_clock::now();
        }
        char itemName[NAME_MAX + 1];
        std::memcpy(itemName, entry.name, itemLength);
        itemName[itemLength] = '\0';
        struct stat status;
        if (can.filesFd.valid() && StatAt(can.filesFd.get(), itemName, &status) == 0) {
            tally.Count(Outcome::Newer);
        } else if (UnlinkAt(can.infoFd.get(), entry.name, 0) == 0 || errno == ENOENT) {
            tally.Count(Outcome::Removed);
        } else {
            tally.Count(tally.Fail(can.path + "/info/" + entry.name));
        }
    }
    // What was not found again (read off, or gone meanwhile) is not dealt with: it counts as not started.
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
    uint64_t total = plan.jobs.size();
    for (const OpenedCan& can : plan.cans) total += can.items + can.orphans;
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
    ItemStream items(plan, workers);
    auto work = [&](UnlinkSharing* helpers) noexcept {
        const Job* current = nullptr;
        uint32_t currentCan = 0;
        const char* currentItem = nullptr;
        auto going = [&] { return !tally.stop.load(std::memory_order_relaxed) && !sharing.Abandoned() && !stopped(); };
        ItemStream::Run run;  // outlives the try: currentItem points into it when something throws
        try {
            TreeRemover remover(window, helpers);
            for (size_t index;
                 going() && (index = nextJob.fetch_add(1, std::memory_order_relaxed)) < plan.jobs.size();) {
                current = &plan.jobs[index];
                tally.Count(RunJob(plan, *current, remover, tally));
                current = nullptr;
            }
            run.items.reserve(kRunEntries);
            while (going() && items.Take(&run)) {
                const OpenedCan& can = plan.cans[run.can];
                currentCan = run.can;
                for (const ItemStream::Item& item : run.items) {
                    if (!going()) break;  // those not started count as stopped, or as failed (see below)
                    currentItem = run.names.c_str() + item.name;
                    tally.Count(RunItem(can, currentItem, item.type, item.mayBeNew, remover, tally));
                    currentItem = nullptr;
                }
            }
        } catch (...) {
            tally.Abort(plan, current, currentCan, currentItem);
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
    // Last, each can's .trashinfo files left without their item; a can whose files/ broke off mid-way fails.
    std::vector<bool> broken(plan.cans.size(), false);
    for (uint32_t index : items.brokenOff()) {
        broken[index] = true;
        ++plan.failedCans;
        if (plan.firstFailedCan.empty()) plan.firstFailedCan = plan.cans[index].path;
        plan.unexaminedCans.push_back(plan.cans[index].path);
    }
    for (size_t index = 0; index < plan.cans.size(); ++index) {
        tally.counts.movedAway.fetch_add(items.Gone(index));
    }
    if (progress) progress(tally.counts.Snapshot());
    for (size_t index = 0; index < plan.cans.size(); ++index) {
        if (broken[index] || tally.aborted.load() || sharing.Abandoned() || stopped()) continue;
        try {
            RemoveOrphanInfo(plan.cans[index], tally, stopped, progress);
        } catch (...) {
            tally.Abort(plan, nullptr);  // out of memory for a path: the counts say what stayed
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
    const uint64_t notStarted = total - std::min(total, tally.counts.Snapshot().done);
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
