// The trash-empty sound where no sound can be played (no sound server, as on build machines): the
// call comes back with libcanberra's error and nothing else happens.
#include "platform/freedesktop/trash_sound.h"

#include <gtest/gtest.h>

#include <canberra.h>
#include <dlfcn.h>
#include <cstdlib>

namespace freedesktop {
namespace {

bool CanberraLoaded() {
    void* library = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

// A resident program that never empties the Trash never maps the sound libraries.
TEST(TrashSoundDeathTest, LibraryIsLoadedAtTheFirstSoundOnly) {
    // A fresh process of this test alone: an earlier test of this run may have played the sound.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool atStart = CanberraLoaded();
            setenv("PULSE_SERVER", "unix:/nonexistent/purgo-test-pulse", 1);
            setenv("CANBERRA_DRIVER", "pulse", 1);
            PlayTrashEmptiedSoundAndWait(5.0);
            std::_Exit(!atStart && CanberraLoaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TrashSound, WithoutSoundServerComesBackQuietly) {
    setenv("PULSE_SERVER", "unix:/nonexistent/purgo-test-pulse", 1);
    setenv("CANBERRA_DRIVER", "pulse", 1);
    EXPECT_LT(PlayTrashEmptiedSoundAndWait(5.0), 0);
    PlayTrashEmptiedSound();  // the background form returns at once as well
    unsetenv("CANBERRA_DRIVER");
    unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace freedesktop
