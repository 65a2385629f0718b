// purgo-trash-worker on a slow file system or a starved machine: the worker program itself, with each unlinkat()
// or fstatat() of the emptying held for PURGO_TEST_SLOW_MS milliseconds when PURGO_TEST_SLOW_CALLS names it
// ("unlink", "stat"), and its start held for PURGO_TEST_SLOW_START_MS.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/freedesktop/trash/removal_hooks.h"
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
    if (const char* start = std::getenv("PURGO_TEST_SLOW_START_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(start, nullptr, 10)));
    }
    return trash::worker::WorkerMain(argc, argv);
}
