#pragma once
// Emptying the user's Trash cans the way the shell does it: the question, the Trash engine on a
// thread of its own, the progress window, the sound and the message about what stayed behind.
// SHEmptyRecycleBinA is this with the process's own environment; tests pass scratch ones.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/freedesktop/trash_sound.h"

namespace freedesktop {

inline constexpr std::int32_t kS_OK = 0;
inline constexpr std::int32_t kE_FAIL = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kCancelled =
    static_cast<std::int32_t>(0x800704C7u);                                    // HRESULT_FROM_WIN32(ERROR_CANCELLED)
inline constexpr std::int32_t kBusy = static_cast<std::int32_t>(0x800700AAu);  // HRESULT_FROM_WIN32(ERROR_BUSY)

using EngineFunction = std::function<trash::Report(const trash::Environment&, const char* rootPath,
                                                   const std::function<void(trash::Progress)>&)>;

struct EmptyingHooks {
    EngineFunction engine = trash::EmptyAllCans;          // tests slow it down or make it fail
    double progressDelaySeconds = 0.5;                    // how long an emptying runs before the progress window shows
    std::function<void()> sound = PlayTrashEmptiedSound;  // tests count it instead
};

// Empties the user's cans (all of them, or those on rootPath's file system) through trash::EmptyAllCans, so a volume
// that stops answering is given up, with the question, progress window and sound unless flags (shell::SHERB_*) say
// not to; no sound when a can could not be examined or a cancel left something (the progress window's Cancel
// button stops the emptying at once, and what it left makes the result a failure, told with what stayed; a Cancel
// once everything has gone changes nothing). Without a QApplication
// nothing can be shown: the question counts as No. Returns kS_OK when everything went, kE_FAIL when something stayed or
// a can could not be examined (after saying so), kCancelled for No, kBusy when called again while an emptying is under
// way (nothing done). The program's handlers do not run before it returns. With
// QT_LOGGING_RULES="purgo.trash.debug=true" it logs the cans found, the places left out and the workers given up, with
// why, and what the emptying did.
std::int32_t EmptyTrash(const trash::Environment& env, const char* rootPath, std::uint32_t flags,
                        const EmptyingHooks& hooks = {});

// Blocks, without processing events, until the engine of the EmptyTrash call under way has finished; returns at once
// when none is running. For an end that cannot go back into the event loop (the display is gone).
void WaitForEmptyingUnderWay();

}  // namespace freedesktop
