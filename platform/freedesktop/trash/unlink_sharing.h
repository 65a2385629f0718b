#pragma once
// Lets removal workers that ran out of trashed entries help one that is still emptying a big
// directory: the owner hands out batches of names that getdents reported as non-directories, helpers
// unlink them in that same directory, and the owner waits for its batches before removing the directory.
// Helpers only ever call unlinkat(directory, name, 0): no lookups beyond one name, nothing is followed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"

namespace trash {

// The batches handed out for one directory. Guarded by the UnlinkSharing mutex.
struct BatchGroup {
    int outstanding = 0;
    std::vector<std::string> notRemoved;  // names a helper could not unlink; the owner tries them itself
};

struct UnlinkBatch {
    UniqueFd directoryFd;  // the helper's own duplicate of the owner's descriptor
    std::string names;     // each name followed by NUL
    std::shared_ptr<BatchGroup> group;
};

class UnlinkSharing {
public:
    static constexpr size_t kBatchSize = 256;

    explicit UnlinkSharing(unsigned owners);

    // Cheap check for owners: true when a worker is idle and the queue is short, so a batch would be taken up.
    bool HelpWanted() const;

    // Queues a batch and counts it as outstanding in its group.
    void Submit(std::unique_ptr<UnlinkBatch> batch);

    // Owner side: runs queued batches (its own or others') until done() holds; done is checked under the lock.
    void WaitUntil(const std::function<bool()>& done);

    // Worker side, once no trashed entries are left: helps until every owner has finished its entries.
    void HelpUntilOwnersFinish();

    // True once a helper could not finish a batch (it ran out of memory): the emptying should stop.
    bool Abandoned() const { return abandoned_.load(std::memory_order_relaxed); }

    // For an owner that never started (its thread could not be created): stops counting it.
    void Resign();

private:
    void RunLocked(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<UnlinkBatch>> queue_;
    unsigned owners_;
    // Written under mutex_, read without it by HelpWanted(), which is asked once per file.
    std::atomic<unsigned> idle_{0};
    std::atomic<size_t> queued_{0};
    std::atomic<bool> abandoned_{false};
};

}  // namespace trash
