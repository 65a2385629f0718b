// purgo-trash-worker: empties the cans of one place (the home trash, or one mounted volume) for the process
// that started it, which watches its reports and gives it up when they stop. Whatever a dead mount does to
// it, the program it works for keeps nothing stuck: this process was started with posix_spawn and holds no
// descriptor of the program's (its standard output is the report pipe, the rest /dev/null or closed).
//
// Usage: purgo-trash-worker PLACE... (the place's arguments and the reports: worker_protocol.h)
// When its standard input is a pipe, anything arriving on it, or its closing (the watcher asked, or went away),
// asks the worker to stop: it finishes the entry under way, with its .trashinfo, and reports. A sealed memfd at
// descriptor 3 gets the counts of what it has dealt with (trash::EntryCounts), kept up to date entry by entry, for a
// watcher that may have to kill it.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/freedesktop/trash/activity.h"
#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash/worker_main.h"
#include "platform/freedesktop/trash/worker_protocol.h"

namespace {

using trash::worker::Place;
using trash::worker::Record;
using trash::worker::Verb;

constexpr auto kHeartbeatInterval = std::chrono::milliseconds(500);

std::mutex gOutput;
bool gWatcherGone = false;  // guarded by gOutput

// Set when the watcher asks the worker to stop, or has gone. Never destroyed: the thread that watches for the
// request may still use it while the process exits.
trash::Cancellation& StopRequest() {
    static trash::Cancellation* request = new trash::Cancellation;
    return *request;
}

// One record. A watcher that has gone (the pipe is closed) hears nothing more, and the worker stops as if asked:
// dying here could leave the entry under way half done.
void Say(const Record& record) {
    std::lock_guard<std::mutex> lock(gOutput);
    if (gWatcherGone) return;
    const std::string line = trash::worker::FormatRecord(record) + "\n";
    size_t written = 0;
    while (written < line.size()) {
        ssize_t got = write(STDOUT_FILENO, line.data() + written, line.size() - written);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            gWatcherGone = true;
            StopRequest().Cancel();
            return;
        }
        written += static_cast<size_t>(got);
    }
}

// Watches standard input, when it is a pipe, for the watcher's request to stop (a byte, or the end of the pipe).
void WatchForStopRequest() {
    struct stat status;
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    try {
        std::thread([] {
            pollfd wait{STDIN_FILENO, POLLIN, 0};
            while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
            }
            StopRequest().Cancel();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: a watcher that wants this worker stopped kills it after its grace period.
    }
}

// The counts shared with the watcher at descriptor 3, when that is the sealed memfd made for them; null otherwise.
trash::EntryCounts* SharedCounts() {
    constexpr int kCountsFd = 3;
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW;
    struct stat status;
    if (fcntl(kCountsFd, F_GET_SEALS) != (kSeals | F_SEAL_SEAL) || fstat(kCountsFd, &status) != 0 ||
        status.st_size != static_cast<off_t>(sizeof(trash::EntryCounts))) {
        return nullptr;
    }
    void* shared = mmap(nullptr, sizeof(trash::EntryCounts), PROT_READ | PROT_WRITE, MAP_SHARED, kCountsFd, 0);
    close(kCountsFd);
    if (shared == MAP_FAILED) return nullptr;
    return std::launder(static_cast<trash::EntryCounts*>(shared));  // made (zeroed) by the watcher
}

// Says "alive" twice a second while the engine moves, so a long directory is not taken for a dead mount.
class Heartbeat {
public:
    Heartbeat() : thread_([this] { Run(); }) {}
    ~Heartbeat() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Run() {
        uint64_t seen = trash::gActivity.load(std::memory_order_relaxed);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, kHeartbeatInterval, [this] { return stop_; })) {
            uint64_t now = trash::gActivity.load(std::memory_order_relaxed);
            if (now != seen) Say(Record{Verb::Alive});
            seen = now;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// The end of the worker's run: what its emptying reported.
void SayEnd(const trash::Report& report) {
    for (const Record& record : trash::worker::EndRecords(report)) Say(record);
}

// The place could not be looked at (not merely absent): a failure, named.
void Unexamined(const std::string& place) {
    trash::Report report;
    report.failedEntries = 1;
    report.notExamined = {place};
    SayEnd(report);
}

void Empty(std::vector<trash::Can> cans, time_t started) {
    for (const trash::Can& can : cans) {
        Record found{Verb::Can};
        found.path = can.path;
        Say(found);
    }
    trash::Report report;
    {
        Heartbeat heartbeat;
        report = trash::EmptyCans(
            cans,
            [](trash::Progress progress) {
                Record record{Verb::Progress};
                record.done = progress.done;
                record.total = progress.total;
                record.removed = progress.removed;
                Say(record);
            },
            started, &StopRequest(), SharedCounts());
    }
    SayEnd(report);
}

int Locate(const std::string& rootPath) {
    struct stat status;
    char resolved[PATH_MAX];
    if (stat(rootPath.c_str(), &status) != 0 || realpath(rootPath.c_str(), resolved) == nullptr) {
        if (errno == ENOENT) {
            SayEnd(trash::Report{});  // no such place: nothing there to empty
        } else {
            Unexamined(rootPath);
        }
        return 0;
    }
    Record root{Verb::Root};
    root.device = status.st_dev;
    root.path = resolved;
    Say(root);
    return 0;
}

int Home(const trash::worker::Place& place) {
    trash::Environment env;
    env.uid = place.uid;
    env.home = place.home;
    env.xdgDataHome = place.xdgDataHome;
    trash::Can can;
    const trash::HomeCanLookup lookup = trash::FindHomeCan(env, place.device ? &*place.device : nullptr, &can);
    if (lookup == trash::HomeCanLookup::Failed) {
        Unexamined(can.path);
        return 0;
    }
    if (lookup == trash::HomeCanLookup::Absent) {
        SayEnd(trash::Report{});
        return 0;
    }
    Say(Record{Verb::Open});
    Empty({can}, place.started);
    return 0;
}

// The places this file system is mounted, in table order: the first one that is still that mount is used.
int Volume(const trash::worker::Place& place) {
    std::vector<trash::Can> cans;
    switch (trash::FindFileSystemCans(
        place.mounts, place.uid, place.device ? &*place.device : nullptr, nullptr, [] { Say(Record{Verb::Open}); },
        &cans)) {
        case trash::VolumeLookup::Found:
            Empty(std::move(cans), place.started);
            break;
        case trash::VolumeLookup::Failed:
            Unexamined(place.mounts.front().mountPoint);
            break;
        case trash::VolumeLookup::Absent:
        case trash::VolumeLookup::Silent:
            SayEnd(trash::Report{});  // covered everywhere, or gone
            break;
    }
    return 0;
}

}  // namespace

int trash::worker::WorkerMain(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a watcher gone is seen by Say, which stops the worker cleanly
    WatchForStopRequest();
    // Before anything touches the place: the watcher's clock for reaching it starts here.
    Record hello{Verb::Hello};
    hello.version = trash::worker::kVersion;
    Say(hello);
    try {
        const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
        Place place;
        if (!ParsePlace(arguments, &place)) return 2;
        switch (place.kind) {
            case Place::Kind::Locate:
                return Locate(place.rootPath);
            case Place::Kind::Home:
                return Home(place);
            case Place::Kind::Volume:
                return Volume(place);
        }
    } catch (const std::exception&) {
        return 1;  // no report: the watcher counts this place as failed
    }
    return 2;
}
