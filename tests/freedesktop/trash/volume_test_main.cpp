// Per-volume tests mount scratch file systems, so this binary first moves itself into a private mount
// namespace: nothing it mounts is seen by (or outlives) anything else on the machine.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/freedesktop/trash/volume_test.h"

namespace trash_test {
std::string gNoPrivateMounts = "not set up yet";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    using trash_test::gNoPrivateMounts;
    if (geteuid() != 0) {
        gNoPrivateMounts = "mounting scratch file systems needs root";
    } else if (unshare(CLONE_NEWNS) != 0) {
        gNoPrivateMounts = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        gNoPrivateMounts = std::string("making / private: ") + std::strerror(errno);
    } else {
        gNoPrivateMounts.clear();
    }
    return RUN_ALL_TESTS();
}
