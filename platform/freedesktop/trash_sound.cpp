#include "platform/freedesktop/trash_sound.h"

#include <canberra.h>
#include <dlfcn.h>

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

// libcanberra and the sound libraries it needs are loaded at the first sound, not at start: most runs
// never empty the Trash, and a resident program should not carry them.
struct Canberra {
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_context_play_full) playFull = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    bool loaded = false;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const Canberra& Library() {
    static const Canberra canberra = [] {
        Canberra c;
        // Kept for the rest of the run: a sound may be asked for again, and unloading buys nothing back.
        void* library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return c;
        c.loaded = Bind(library, "ca_context_create", c.contextCreate) &&
                   Bind(library, "ca_context_destroy", c.contextDestroy) &&
                   Bind(library, "ca_context_play_full", c.playFull) &&
                   Bind(library, "ca_proplist_create", c.proplistCreate) &&
                   Bind(library, "ca_proplist_destroy", c.proplistDestroy) &&
                   Bind(library, "ca_proplist_sets", c.proplistSets);
        return c;
    }();
    return canberra;
}

void OnFinished(ca_context*, std::uint32_t, int result, void* userdata) {
    auto* finished = static_cast<Finished*>(userdata);
    std::lock_guard<std::mutex> lock(finished->mutex);
    finished->done = true;
    finished->result = result;
    finished->changed.notify_all();
}

}  // namespace

int PlayTrashEmptiedSoundAndWait(double maxSeconds) {
    const Canberra& ca = Library();
    if (!ca.loaded) return CA_ERROR_NOTAVAILABLE;
    ca_context* context = nullptr;
    if (int error = ca.contextCreate(&context); error != CA_SUCCESS) return error;
    Finished finished;  // the callback may run until ca_context_destroy has returned
    ca_proplist* properties = nullptr;
    int result = ca.proplistCreate(&properties);
    if (result == CA_SUCCESS) {
        ca.proplistSets(properties, CA_PROP_EVENT_ID, "trash-empty");
        ca.proplistSets(properties, CA_PROP_EVENT_DESCRIPTION, "Trash emptied");
        result = ca.playFull(context, 1, properties, OnFinished, &finished);
        ca.proplistDestroy(properties);
    }
    if (result == CA_SUCCESS) {
        std::unique_lock<std::mutex> lock(finished.mutex);
        const auto limit = std::chrono::duration<double>(maxSeconds > 0 ? maxSeconds : 0.0);
        if (finished.changed.wait_for(lock, limit, [&] { return finished.done; })) result = finished.result;
    }
    ca.contextDestroy(context);  // cancels a sound still playing; no callback runs after this returns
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
