#include "platform/freedesktop/trash_sound.h"

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace freedesktop {
namespace {

// Long enough for any event sound; the context (and the sound with it) goes when this passes.
constexpr double kLongestSoundSeconds = 10.0;

struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int result = CA_SUCCESS;
};

void OnFinished(ca_context*, std::uint32_t, int result, void* userdata) {
    auto* finished = static_cast<Finished*>(userdata);
    std::lock_guard<std::mutex> lock(finished->mutex);
    finished->done = true;
    finished->result = result;
    finished->changed.notify_all();
}

}  // namespace

int PlayTrashEmptiedSoundAndWait(double maxSeconds) {
    ca_context* context = nullptr;
    if (int error = ca_context_create(&context); error != CA_SUCCESS) return error;
    Finished finished;  // the callback may run until ca_context_destroy has returned
    ca_proplist* properties = nullptr;
    int result = ca_proplist_create(&properties);
    if (result == CA_SUCCESS) {
        ca_proplist_sets(properties, CA_PROP_EVENT_ID, "trash-empty");
        ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Trash emptied");
        result = ca_context_play_full(context, 1, properties, OnFinished, &finished);
        ca_proplist_destroy(properties);
    }
    if (result == CA_SUCCESS) {
        std::unique_lock<std::mutex> lock(finished.mutex);
        const auto limit = std::chrono::duration<double>(maxSeconds > 0 ? maxSeconds : 0.0);
        if (finished.changed.wait_for(lock, limit, [&] { return finished.done; })) result = finished.result;
    }
    ca_context_destroy(context);  // cancels a sound still playing; no callback runs after this returns
    return result;
}

void PlayTrashEmptiedSound() {
    try {
        std::thread([] { PlayTrashEmptiedSoundAndWait(kLongestSoundSeconds); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the sound is the one thing left out.
    }
}

}  // namespace freedesktop
