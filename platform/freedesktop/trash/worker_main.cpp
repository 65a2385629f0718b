// purgo-trash-worker: empties the cans of one place (the home trash, or one mounted volume) for the process
// that started it, which watches its reports and gives it up when they stop. Whatever a dead mount does to
// it, the program it works for keeps nothing stuck: this process was started with posix_spawn and holds no
// descriptor of the program's (its standard output is the report pipe, the rest /dev/null or closed).
//
// Usage: purgo-trash-worker locate ROOTPATH
//        purgo-trash-worker home UID DEVICE STARTED HOME XDG_DATA_HOME
//        purgo-trash-worker volume UID DEVICE STARTED (MOUNTID MAJOR MINOR MOUNTPOINT)...
// DEVICE keeps only the cans on that file system (st_dev in decimal); "-" keeps all. STARTED is when the emptying
// was asked for (seconds since the epoch): what was trashed after it stays. Reports: worker_protocol.h.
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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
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

bool ParseNumber(const char* text, unsigned long long* value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

// "-" for any file system, else the one whose st_dev is given.
bool ParseDevice(const char* text, bool* any, dev_t* device) {
    *any = std::string(text) == "-";
    unsigned long long value = 0;
    if (*any) return true;
    if (!ParseNumber(text, &value)) return false;
    *device = static_cast<dev_t>(value);
    return true;
}

// The place could not be looked at (not merely absent): a failure, named.
void Unexamined(const std::string& place) {
    Record unexamined{Verb::Unexamined};
    unexamined.path = place;
    Say(unexamined);
    Record report{Verb::Report};
    report.failed = 1;
    Say(report);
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
    for (const std::string& place : report.notExamined) {
        Record unexamined{Verb::Unexamined};
        unexamined.path = place;
        Say(unexamined);
    }
    if (report.newerEntries != 0 || report.keptInfoFiles != 0 || report.movedAwayEntries != 0 ||
        report.stoppedEntries != 0) {
        Record kept{Verb::Kept};
        kept.newer = report.newerEntries;
        kept.lone = report.keptInfoFiles;
        kept.moved = report.movedAwayEntries;
        kept.stopped = report.stoppedEntries;
        Say(kept);
    }
    Record end{Verb::Report};
    end.removed = report.removedEntries;
    end.failed = report.failedEntries;
    end.path = report.firstFailedPath;
    Say(end);
}

int Locate(const char* rootPath) {
    struct stat status;
    char resolved[PATH_MAX];
    if (stat(rootPath, &status) != 0 || realpath(rootPath, resolved) == nullptr) {
        if (errno == ENOENT) {
            Say(Record{Verb::Report});  // no such place: nothing there to empty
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

int Home(int argc, char** argv) {
    unsigned long long uid = 0;
    bool any = true;
    dev_t device = 0;
    unsigned long long started = 0;
    if (argc != 7 || !ParseNumber(argv[2], &uid) || !ParseDevice(argv[3], &any, &device) ||
        !ParseNumber(argv[4], &started)) {
        return 2;
    }
    trash::Environment env;
    env.uid = static_cast<uid_t>(uid);
    env.home = argv[5];
    env.xdgDataHome = argv[6];
    trash::Can can;
    const trash::HomeCanLookup lookup = trash::FindHomeCan(env, any ? nullptr : &device, &can);
    if (lookup == trash::HomeCanLookup::Failed) {
        Unexamined(can.path);
        return 0;
    }
    if (lookup == trash::HomeCanLookup::Absent) {
        Say(Record{Verb::Report});
        return 0;
    }
    Say(Record{Verb::Open});
    Empty({can}, static_cast<time_t>(started));
    return 0;
}

int Volume(int argc, char** argv) {
    unsigned long long uid = 0;
    bool any = true;
    dev_t device = 0;
    unsigned long long started = 0;
    if (argc < 9 || (argc - 5) % 4 != 0 || !ParseNumber(argv[2], &uid) || !ParseDevice(argv[3], &any, &device) ||
        !ParseNumber(argv[4], &started)) {
        return 2;
    }
    // The places this file system is mounted, in table order: the first one that is still that mount is used.
    std::vector<trash::MountEntry> places;
    for (int i = 5; i < argc; i += 4) {
        trash::MountEntry mount;
        unsigned long long id = 0, major = 0, minor = 0;
        if (!ParseNumber(argv[i], &id) || !ParseNumber(argv[i + 1], &major) || !ParseNumber(argv[i + 2], &minor)) {
            return 2;
        }
        mount.mountId = id;
        mount.major = static_cast<unsigned>(major);
        mount.minor = static_cast<unsigned>(minor);
        mount.mountPoint = argv[i + 3];
        places.push_back(std::move(mount));
    }
    std::vector<trash::Can> cans;
    switch (trash::FindFileSystemCans(
        places, static_cast<uid_t>(uid), any ? nullptr : &device, nullptr, [] { Say(Record{Verb::Open}); }, &cans)) {
        case trash::VolumeLookup::Found:
            Empty(std::move(cans), static_cast<time_t>(started));
            break;
        case trash::VolumeLookup::Failed:
            Unexamined(places.front().mountPoint);
            break;
        case trash::VolumeLookup::Absent:
        case trash::VolumeLookup::Silent:
            Say(Record{Verb::Report});  // covered everywhere, or gone
            break;
    }
    return 0;
}

}  // namespace

int trash::worker::WorkerMain(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    signal(SIGPIPE, SIG_IGN);  // a watcher gone is seen by Say, which stops the worker cleanly
    WatchForStopRequest();
    // Before anything touches the place: the watcher's clock for reaching it starts here.
    Record hello{Verb::Hello};
    hello.version = trash::worker::kVersion;
    Say(hello);
    try {
        if (mode == "locate" && argc == 3) return Locate(argv[2]);
        if (mode == "home") return Home(argc, argv);
        if (mode == "volume") return Volume(argc, argv);
    } catch (const std::exception&) {
        return 1;  // no report: the watcher counts this place as failed
    }
    return 2;
}
