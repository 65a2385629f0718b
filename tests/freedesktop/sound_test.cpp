// The trash-empty sound where no sound can be played (no sound server, as on build machines): the
// call comes back with libcanberra's error and nothing else happens.
#include "platform/freedesktop/trash_sound.h"

#include <gtest/gtest.h>

#include <canberra.h>
#include <cstdlib>

namespace freedesktop {
namespace {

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
