// The engine's test-only seams (test_seams.h), each unset until a test sets it.

#include "platform/freedesktop/trash/test_seams.h"

namespace trash::hooks {

std::atomic<BeforeOpenDirectory> beforeOpenDirectory{nullptr};
std::atomic<unsigned> hiddenMountIdSources{0};
std::atomic<bool> noOpenat2{false};
std::atomic<bool> noRenameNoReplace{false};
std::atomic<int> childStartError{0};
std::atomic<ReadDirectory> readDirectory{nullptr};
std::atomic<FailCall> failCall{nullptr};
std::atomic<BeforeCall> beforeCall{nullptr};
std::atomic<Now> now{nullptr};
std::atomic<Now> volumeNow{nullptr};

}  // namespace trash::hooks
