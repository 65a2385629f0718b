#pragma once
// Test-only seam for staging races deterministically; null (and never called) in the product.

#include <atomic>

namespace trash::hooks {

// Called on a removal worker just before a directory inside a can is opened by name.
using BeforeOpenDirectory = void (*)(int parentFd, const char* name);
extern std::atomic<BeforeOpenDirectory> beforeOpenDirectory;

}  // namespace trash::hooks
