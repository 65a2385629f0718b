#include "platform/freedesktop/trash/cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace trash {

Cancellation::Cancellation() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Cancellation::Cancel() {
    cancelled_.store(true);
    if (!event_.valid()) return;
    const uint64_t one = 1;
    if (write(event_.get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        // The counter is already set (EAGAIN at its maximum): it stays readable.
    }
}

}  // namespace trash
