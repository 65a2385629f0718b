#pragma once
// The wall clock the emptying reads: when an emptying was asked for, and how old a .trashinfo is.

#include <ctime>

namespace trash {

// Seconds since the epoch (a test's clock where one is set); never fails.
time_t WallClockNow();

}  // namespace trash
