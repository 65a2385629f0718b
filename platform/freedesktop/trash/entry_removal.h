#pragma once
// How each entry of an emptying goes (EmptyCans, can_emptier.cpp): its item first, out of reach of a restore, and its
// .trashinfo only once the item is gone, so a failure never leaves an item without one; each outcome counted once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "platform/freedesktop/trash/can_plan.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/tree_remover.h"

namespace trash::emptying {

inline constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// Where a job of the private folder is; may throw (out of memory).
std::string JobPath(const Plan& plan, const Job& job);

enum class Outcome { Removed, Failed, Newer, MovedAway };

// What the removal threads of one emptying share: the counts, the first failure, and whether to go on.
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

// What an earlier emptying left in the private folder: the item, then the .trashinfo it had taken aside.
Outcome RunJob(const Plan& plan, const Job& job, TreeRemover& remover, Tally& tally);

// One item of files/: its .trashinfo goes only once the item is out of files/, so a failure never orphans the item.
// mayBeNew: its .trashinfo may have been written after the click, so its age is looked at.
Outcome RunItem(const OpenedCan& can, const char* name, unsigned char type, bool mayBeNew, TreeRemover& remover,
                Tally& tally);

// The .trashinfo files of a can counted as orphans (no item in files/ when it was listed, and old enough), once its
// items are dealt with: each goes, unless its item has come since (a trashing under way: then it is a newer entry,
// and stays). Whatever else info/ holds stays: the .trashinfo of the items that stayed, and what came meanwhile.
void RemoveOrphanInfo(OpenedCan& can, Tally& tally, const std::function<bool()>& stopped,
                      const std::function<void(Progress)>& progress);

}  // namespace trash::emptying
