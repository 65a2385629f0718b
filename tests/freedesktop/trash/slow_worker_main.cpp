// purgo-trash-worker on a slow file system or a starved machine: the worker program itself, with each unlinkat()
// or fstatat() of the emptying held for PURGO_TEST_SLOW_MS milliseconds when PURGO_TEST_SLOW_CALLS names it
// ("unlink", "stat"), and its start held for PURGO_TEST_SLOW_START_MS. An openat() or unlinkat() of the name in
// PURGO_TEST_HANG_NAME never returns, as on a volume that died under it; one of the name in PURGO_TEST_STOP_NAME
// stops the whole process (SIGSTOP) 20 ms later, as a user or a frozen session would, before its next report.
// PURGO_TEST_CLOCK_AHEAD_S sets its clocks (the machine's and its volumes') that many seconds ahead, so that what was
// written a moment ago looks that old. PURGO_TEST_HIDE_MOUNT_IDS=1 makes it act as on a kernel that tells no mount
// ids (neither statx nor file handles), =statx as on one before Linux 5.8 (file handles only).

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/freedesktop/trash/test_seams.h"
#include "platform/freedesktop/trash/worker_main.h"

namespace {

std::atomic<long> gDelayMs{0};
std::atomic<bool> gSlowUnlinks{false};
std::atomic<bool> gSlowStats{false};

void Slow(trash::hooks::Call call) {
    if ((call == trash::hooks::Call::Unlink && gSlowUnlinks) || (call == trash::hooks::Call::Stat && gSlowStats)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gDelayMs.load()));
    }
}

std::string gHangName;
std::string gStopName;
std::string gKillName;  // dies there at once, as when the system kills it
std::atomic<long> gClockAheadSeconds{0};

int HangOnName(int, const char* name) {
    if (gStopName == name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the other removal threads finish their entries
        raise(SIGSTOP);
    }
    if (gKillName == name) raise(SIGKILL);
    while (gHangName == name) pause();  // until the watcher kills it
    return 0;
}

time_t ClockAhead() { return time(nullptr) + gClockAheadSeconds.load(); }

}  // namespace

int main(int argc, char** argv) {
    const char* calls = std::getenv("PURGO_TEST_SLOW_CALLS");
    const char* delay = std::getenv("PURGO_TEST_SLOW_MS");
    if (calls != nullptr && delay != nullptr) {
        gDelayMs = std::strtol(delay, nullptr, 10);
        gSlowUnlinks = std::strstr(calls, "unlink") != nullptr;
        gSlowStats = std::strstr(calls, "stat") != nullptr;
        trash::hooks::beforeCall = &Slow;
    }
    if (const char* hang = std::getenv("PURGO_TEST_HANG_NAME")) gHangName = hang;
    if (const char* stop = std::getenv("PURGO_TEST_STOP_NAME")) gStopName = stop;
    if (const char* kill = std::getenv("PURGO_TEST_KILL_NAME")) gKillName = kill;
    if (!gHangName.empty() || !gStopName.empty() || !gKillName.empty()) trash::hooks::failCall = &HangOnName;
    if (const char* ahead = std::getenv("PURGO_TEST_CLOCK_AHEAD_S")) {
        gClockAheadSeconds = std::strtol(ahead, nullptr, 10);
        trash::hooks::now = &ClockAhead;
        trash::hooks::volumeNow = &ClockAhead;
    }
    if (const char* hide = std::getenv("PURGO_TEST_HIDE_MOUNT_IDS")) {
        if (std::strcmp(hide, "1") == 0) {
            trash::hooks::hiddenMountIdSources = trash::hooks::kHideStatxMountId | trash::hooks::kHideHandleMountId;
        } else if (std::strcmp(hide, "statx") == 0) {
            trash::hooks::hiddenMountIdSources = trash::hooks::kHideStatxMountId;
        }
    }
    if (const char* start = std::getenv("PURGO_TEST_SLOW_START_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(start, nullptr, 10)));
    }
    return trash::worker::WorkerMain(argc, argv);
}
