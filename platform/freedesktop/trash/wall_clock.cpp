// The wall clock the emptying reads (wall_clock.h).

#include "platform/freedesktop/trash/wall_clock.h"

#include "platform/freedesktop/trash/test_seams.h"

namespace trash {

time_t WallClockNow() {
    if (hooks::Now hook = hooks::now.load(std::memory_order_relaxed)) return hook();
    return time(nullptr);
}

}  // namespace trash
