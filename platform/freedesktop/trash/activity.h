#pragma once
// A count of the engine's steps (directories opened, batches of names read), so that whoever watches an
// emptying can tell one that takes long from one that is stuck in the kernel.

#include <atomic>
#include <cstdint>

namespace trash {

extern std::atomic<uint64_t> gActivity;

inline void NoteActivity() { gActivity.fetch_add(1, std::memory_order_relaxed); }

}  // namespace trash
