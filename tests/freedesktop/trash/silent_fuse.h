#pragma once
// A FUSE file system that answers the questions a probe asks (its root's attributes, statfs, opening the root)
// and then never answers a name lookup, the way a server that dies right after the probe leaves its mount.
// A process that looks a name up there waits in the kernel until Release(), even past SIGKILL. Made with an
// errno, it answers every lookup at once with that error instead, as a failing disk does. Needs root (and
// /dev/fuse); serve it from a private mount namespace.

#include <atomic>
#include <string>
#include <thread>

namespace trash_test {

class SilentFuse {
public:
    explicit SilentFuse(int lookupError = 0) : lookupError_(lookupError) {}
    ~SilentFuse();
    SilentFuse(const SilentFuse&) = delete;
    SilentFuse& operator=(const SilentFuse&) = delete;

    // Mounts it at the directory; "" on success, else why it could not.
    std::string Mount(const std::string& at);

    // Lookups received (and left unanswered, or failed) so far.
    int lookups() const { return lookups_.load(); }

    // Ends the file system: every process waiting on it gets an error and can go on; the mount is detached.
    void Release();

private:
    void Serve();

    std::string at_;
    int device_ = -1;
    int wake_ = -1;  // eventfd that ends Serve()
    int lookupError_ = 0;
    std::atomic<int> lookups_{0};
    std::thread server_;
};

}  // namespace trash_test
