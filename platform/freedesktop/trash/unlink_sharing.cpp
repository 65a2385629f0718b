#include "platform/freedesktop/trash/unlink_sharing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/freedesktop/trash/fd_calls.h"

namespace trash {

UnlinkSharing::UnlinkSharing(unsigned owners) : owners_(owners) {}

bool UnlinkSharing::HelpWanted() const {
    unsigned idle = idle_.load(std::memory_order_relaxed);
    return idle > 0 && queued_.load(std::memory_order_relaxed) < 2 * static_cast<size_t>(idle);
}

void UnlinkSharing::Submit(std::unique_ptr<UnlinkBatch> batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    batch->group->outstanding++;
    queue_.push_back(std::move(batch));
    queued_.store(queue_.size(), std::memory_order_relaxed);
    changed_.notify_all();
}

// Takes the first queued batch and runs it with the lock released; the lock is held again on return.
// Never throws: a batch cut short (out of memory) leaves its remaining names in the directory, which then
// fails to go and is reported by its owner, and the sharing is marked abandoned.
void UnlinkSharing::RunLocked(std::unique_lock<std::mutex>& lock) {
    std::unique_ptr<UnlinkBatch> batch = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    lock.unlock();
    std::vector<std::string> notRemoved;
    try {
        for (size_t at = 0; at < batch->names.size();) {
            const char* name = batch->names.c_str() + at;
            if (UnlinkAt(batch->directoryFd.get(), name, 0) != 0 && errno != ENOENT) notRemoved.emplace_back(name);
            at += std::strlen(name) + 1;
        }
    } catch (...) {
        abandoned_.store(true, std::memory_order_relaxed);
    }
    batch->directoryFd.reset();
    lock.lock();
    batch->group->outstanding--;
    try {
        for (std::string& name : notRemoved) batch->group->notRemoved.push_back(std::move(name));
    } catch (...) {
        abandoned_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
}

void UnlinkSharing::WaitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done()) {
        if (!queue_.empty()) {
            RunLocked(lock);
        } else {
            changed_.wait(lock);
        }
    }
}

void UnlinkSharing::HelpUntilOwnersFinish() {
    std::unique_lock<std::mutex> lock(mutex_);
    --owners_;
    idle_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
    for (;;) {
        if (!queue_.empty()) {
            RunLocked(lock);
        } else if (owners_ == 0) {
            return;
        } else {
            changed_.wait(lock);
        }
    }
}

void UnlinkSharing::Resign() {
    std::lock_guard<std::mutex> lock(mutex_);
    --owners_;
    changed_.notify_all();
}

}  // namespace trash
