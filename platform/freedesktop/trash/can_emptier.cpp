// EmptyCans: opens every can and counts its entries (can_plan.h), then removal threads take the trashed items as
// files/ lists them (item_stream.h), each entry as entry_removal.h says, while the calling thread reports progress;
// the .trashinfo files left without their item go last.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/freedesktop/trash/can_plan.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash/entry_removal.h"
#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/item_stream.h"
#include "platform/freedesktop/trash/processor_budget.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/tree_remover.h"
#include "platform/freedesktop/trash/unlink_sharing.h"
#include "platform/freedesktop/trash/wall_clock.h"

namespace trash {
namespace {

using namespace emptying;

constexpr unsigned kMaxWorkers = 4;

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
