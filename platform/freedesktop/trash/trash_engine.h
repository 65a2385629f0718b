#pragma once
// Finds and empties every freedesktop.org Trash can of one user: the home trash and
// each mounted volume's .Trash/$uid and .Trash-$uid. Plain C++20 and POSIX, no toolkit.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace trash {

class Cancellation;

// Who the user is and where to look; tests inject scratch values so the real trash is never touched.
struct Environment {
    std::string home;           // $HOME
    std::string xdgDataHome;    // $XDG_DATA_HOME; "" (unset, empty or relative) means home + "/.local/share"
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; "" (unset, empty or relative) means home + "/.config"
    uid_t uid = 0;
    std::string mountInfoPath = "/proc/self/mountinfo";
    double probeSeconds = 2.0;  // time a volume gets to answer before it is given up; <= 0 probes inline, unbounded
    // FindCans only: asks a volume's top directory whether it answers; runs in a child process so a hang only costs
    // the timeout. Empty means stat() and statfs() of the directory. Tests put a hook here to simulate a dead mount.
    std::function<bool(const std::string& topDir)> probe;
    // EmptyAllCans: a place whose worker reports nothing for this long is given up (it is not waited for).
    double stallSeconds = 10.0;
    // EmptyAllCans: the worker program; "" means purgo-trash-worker beside the running program, else the installed one.
    std::string workerPath;
    // EmptyAllCans: stops the emptying when cancelled (the worker under way is asked to stop after the entry it is
    // on, and killed if it has not within a grace period); null for none.
    const Cancellation* cancel = nullptr;
    // EmptyAllCans: told, one line at a time on the calling thread, what a bug report needs: each can found, each
    // place left out and why, each worker given up and why; null for none.
    std::function<void(const std::string& line)> note;

    // Reads $HOME (or the password database), $XDG_DATA_HOME and the real uid of this process; never fails.
    static Environment FromProcess();
};

enum class CanKind {
    Home,           // $XDG_DATA_HOME/Trash
    VolumeShared,   // $topdir/.Trash/$uid
    VolumePrivate,  // $topdir/.Trash-$uid
};

// One Trash can: the directory that holds files/ and info/.
struct Can {
    std::string path;  // absolute path of the can's own directory
    dev_t device = 0;  // identity recorded when found; EmptyCans refuses a can whose directory changed since
    ino_t inode = 0;   // 0 means "do not check"
    CanKind kind = CanKind::Home;
};

struct Progress {
    uint64_t done;         // trashed entries dealt with so far (removed, failed, newer, moved away or stopped)
    uint64_t total;        // trashed entries found in all cans when emptying started (EmptyAllCans: found so far)
    uint64_t removed = 0;  // of done, the entries removed
};

struct Report {
    uint64_t removedEntries = 0;
    uint64_t failedEntries = 0;   // entries left behind, plus one for each can that could not be opened
    std::string firstFailedPath;  // the first item that could not be removed (deepest known path), "" if none
    // Cans (or, where none was seen yet, volumes) that could not be examined or stopped answering and were given
    // up; each is counted in failedEntries too (with its entries not yet dealt with, at least one).
    std::vector<std::string> notExamined;
    uint64_t newerEntries = 0;      // entries trashed after the emptying was asked for: not part of it, they stay
    uint64_t keptInfoFiles = 0;     // .trashinfo files without their item yet (a trashing under way): they stay
    uint64_t movedAwayEntries = 0;  // items that left files/ before they were taken (restored meanwhile): not removed
    uint64_t stoppedEntries = 0;    // entries left as they were because the emptying was cancelled: neither removed
                                    // nor failed
    // Places left (or left part-way) because the emptying was cancelled; not failures, and not in notExamined.
    std::vector<std::string> notReached{};
    bool cancelled = false;  // a cancel left something as it was: stoppedEntries or notReached say what
};

// What an emptying has dealt with so far, kept up to date entry by entry, for a watcher that may have to read it
// when the emptying can no longer report (a worker process killed or stuck): it may live in memory shared between
// processes. done is the sum of the outcomes; read removed before the others and it never exceeds done.
struct EntryCounts {
    std::atomic<uint64_t> total{0};  // entries found (set once planned)
    std::atomic<uint64_t> removed{0};
    std::atomic<uint64_t> failed{0};
    std::atomic<uint64_t> newer{0};
    std::atomic<uint64_t> movedAway{0};
    std::atomic<uint64_t> stopped{0};

    // {done, total, removed} as of now, with removed <= done <= total; never fails.
    Progress Snapshot() const;
};

// Empties the given cans: every top-level item of files/ and every orphan .trashinfo goes, an entry's
// .trashinfo only once its item is out of reach of a restore; an entry that cannot be removed entirely stays with its
// .trashinfo and is counted as failed. A directory is first renamed into the can's private folder (see
// entry_removal.cpp), so an item restored meanwhile is never emptied at its new place: it is counted in
// movedAwayEntries; whatever an earlier emptying left in that folder goes too. Once stop is cancelled no
// further entry is started: those not started count in stoppedEntries. counts, when given, is kept up to date as
// each entry is dealt with. progress is called on the calling thread from time to time (throttled) and once at the
// end with done == total; it may be empty. A can whose directory is no longer the one that was found is left
// alone, and so is a can whose files/ or info/ cannot be listed to the end (each counts as one failure and is
// named in notExamined); a can
// listed twice is emptied once. An orphan .trashinfo stays while it is younger than a minute (a trash operation
// may be under way). Ages, and started, are taken by the clock of the can's volume, read there (on a network file
// system, its server's). An entry whose .trashinfo changed after started (seconds since the epoch; 0 means the time
// of the call) was trashed after the emptying was asked for: it stays, in newerEntries, and so does an orphan
// .trashinfo that new. Running out of memory on a worker ends the emptying: what was not dealt with stays and
// counts as failed. Returns when all work is done; never throws for I/O errors.
Report EmptyCans(const std::vector<Can>& cans, const std::function<void(Progress)>& progress, time_t started = 0,
                 const Cancellation* stop = nullptr, EntryCounts* counts = nullptr);

// The program's emptying: finds the user's cans and empties them, everything as it was at the call: the home trash
// first, then one volume at a time, each in a worker process (purgo-trash-worker, see env.workerPath) that holds no
// descriptor of the caller's. A worker gets env.stallSeconds to start and say so, then a volume env.probeSeconds (the
// home trash env.stallSeconds) to be reached, then env.stallSeconds between reports, each of which it sends while any
// of its system calls still return. A worker that outlasts one of these is given up (killed, and waited for in the
// background) and its place goes to notExamined, what it said it had removed counted as removed; so does a place whose
// worker cannot be started or speaks another version of the records, and, at once and without a new worker, a place
// whose last worker given up is still stuck there. Cancelled, the worker under way is asked to stop after the entry
// it is on and is killed when it has not stopped within half a second; what it had not dealt with goes to
// stoppedEntries and its place, if anything there was left, with the places not reached, to notReached. A cancel that
// leaves nothing as it was (it came once the work was done) changes nothing. progress as for EmptyCans, its total
// growing as each place is listed. When every can of the user was emptied and nothing stayed, an existing
// $XDG_CONFIG_HOME/trashrc says so ([Status] Empty=true), as the file managers that read it expect. Never throws for
// I/O errors.
Report EmptyAllCans(const Environment& env, const char* rootPath, const std::function<void(Progress)>& progress);

}  // namespace trash
