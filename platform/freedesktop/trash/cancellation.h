#pragma once
// A request to stop an emptying, made from another thread (the progress window's Cancel button) and seen at
// once by the thread that waits for the workers: it can be waited for with poll() beside their reports.

#include <atomic>

#include "platform/freedesktop/trash/fd_calls.h"

namespace trash {

class Cancellation {
public:
    // Makes the descriptor; without one (out of descriptors) a request is still seen, at the next report.
    Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    // Asks the emptying to stop; may be called from any thread, any number of times; never fails.
    void Cancel();
    // True once Cancel() was called.
    bool Cancelled() const { return cancelled_.load(); }
    // Readable once Cancel() was called; -1 when there is no descriptor.
    int fd() const { return event_.get(); }

private:
    std::atomic<bool> cancelled_{false};
    UniqueFd event_;
};

}  // namespace trash
