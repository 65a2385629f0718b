// The probe's child process: it answers for a volume, and holds nothing of ours while it may hang there.

#include "platform/freedesktop/trash/volume_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {
namespace {

int gLockFd = -1;

// Runs in the probe's child, where a dead mount would leave it stuck.
bool LockDescriptorIsClosed(const std::string&) { return fcntl(gLockFd, F_GETFD) == -1 && errno == EBADF; }

TEST(VolumeProbe, TheChildHoldsNoDescriptorOfOurs) {
    // Like the program's instance lock: flock'd, and (as any library may do) opened without O_CLOEXEC. A child
    // stuck in the kernel that still had it would keep the lock after the program ends.
    ScratchDir scratch;
    WriteFile(scratch / "instance.lock");
    gLockFd = open((scratch / "instance.lock").c_str(), O_RDWR);
    ASSERT_GE(gLockFd, 0);
    ASSERT_EQ(flock(gLockFd, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(trash::ProbeVolume(scratch.path(), 30.0, &LockDescriptorIsClosed), trash::ProbeOutcome::Answered);
    close(gLockFd);
}

}  // namespace
}  // namespace trash_test
