#include "platform/freedesktop/trash/stranded_workers.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace trash {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, pid_t> stuck;  // place -> the worker still stuck there
};

// Never destroyed: reaper threads may still use it while the process exits.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// True when the child has ended and is reaped (or is no child of ours any more).
bool Reaped(pid_t child) {
    pid_t done;
    do {
        done = waitpid(child, nullptr, WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == child || done < 0;
}

}  // namespace

bool WorkerStuckOn(const std::string& place) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.stuck.find(place);
    if (found == registry.stuck.end()) return false;
    // A worker left without a thread to wait for it is looked at here.
    if (found->second > 0 && Reaped(found->second)) {
        registry.stuck.erase(found);
        return false;
    }
    return true;
}

void StrandWorker(const std::string& place, pid_t child) {
    for (int attempt = 0; attempt < 20; ++attempt) {  // a killed worker that was not stuck ends at once
        if (Reaped(child)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.stuck[place] = child;
    }
    try {
        std::thread([place, child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            Registry& all = TheRegistry();
            std::lock_guard<std::mutex> lock(all.mutex);
            auto found = all.stuck.find(place);
            if (found != all.stuck.end() && found->second == child) all.stuck.erase(found);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: WorkerStuckOn looks at it instead.
    }
}

}  // namespace trash
