// Cans on a real btrfs, loop-mounted in the private mount namespace: whole and by subvolume (subvol=). stat()
// gives each subvolume an anonymous device of its own, never the one the mount table names, so a volume is
// recognised by its mount id; where there is none to tell by, the place is a failure named, never "nothing there".

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/volume_test.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

// The tools live in sbin, which a test's PATH may lack.
const std::string kTools = "PATH=\"$PATH:/usr/sbin:/sbin\" ";

class BtrfsVolumeTest : public VolumeTest {
protected:
    void SetUp() override {
        VolumeTest::SetUp();
        if (IsSkipped()) return;
        int status = 0;
        RunCommand(kTools + "command -v mkfs.btrfs >/dev/null", &status);
        if (status != 0) GTEST_SKIP() << "mkfs.btrfs is missing (btrfs-progs: tools/setup build)";
        const std::string image = scratch_ / "btrfs.img";
        std::string said =
            RunCommand(kTools + "truncate -s 256M '" + image + "' && mkfs.btrfs -q '" + image + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
        // Only the device attached here is ever detached (in TearDown).
        loop_ = RunCommand(kTools + "losetup -f --show '" + image + "' 2>&1", &status);
        while (!loop_.empty() && loop_.back() == '\n') loop_.pop_back();
        if (status != 0 || loop_.compare(0, 5, "/dev/") != 0) {
            const std::string why = loop_;
            loop_.clear();
            GTEST_SKIP() << "no loop device for a btrfs image: " << why;
        }
        MakeDirs(top_);
        if (mount(loop_.c_str(), top_.c_str(), "btrfs", 0, nullptr) != 0) {
            if (errno == ENODEV) GTEST_SKIP() << "this kernel has no btrfs";
            FAIL() << "mount btrfs: " << std::strerror(errno);
        }
        mounted_.push_back(top_);
        env_.xdgConfigHome = scratch_ / "config";
        MakeDirs(env_.xdgConfigHome);
        WriteFile(scratch_ / "config/trashrc", kFull);
    }

    void TearDown() override {
        for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at) umount2(at->c_str(), MNT_DETACH);
        if (!loop_.empty()) RunCommand(kTools + "losetup -d '" + loop_ + "'");
    }

    // Makes the subvolume sub and mounts it by itself at sub_, as "mount -o subvol=sub" does.
    void MountSubvolume() {
        int status = 0;
        std::string said = RunCommand(kTools + "btrfs subvolume create '" + top_ + "/sub' 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
        MakeDirs(sub_);
        ASSERT_EQ(mount(loop_.c_str(), sub_.c_str(), "btrfs", 0, "subvol=sub"), 0) << std::strerror(errno);
        mounted_.push_back(sub_);
    }

    std::string Trashrc() { return ReadFile(scratch_ / "config/trashrc"); }

    static constexpr const char* kFull = "[Status]\nEmpty=false\n";
    std::string loop_;
    std::vector<std::string> mounted_;
    const std::string top_ = scratch_ / "btrfs";
    const std::string sub_ = scratch_ / "subvolume";
};

TEST_F(BtrfsVolumeTest, TheCansOfAVolumeOfItsSubvolumeAndTheHomeTrashOnItAreEmptied) {
    ASSERT_NO_FATAL_FAILURE(MountSubvolume());
    MakeDirs(top_ + "/.Trash");
    ASSERT_EQ(chmod((top_ + "/.Trash").c_str(), 01777), 0);
    env_.xdgDataHome = sub_ + "/data";
    const TestCan home(sub_ + "/data/Trash");
    const TestCan shared(top_ + "/.Trash/" + uid_);
    const TestCan own(top_ + "/.Trash-" + uid_);
    const TestCan bySubvolume(sub_ + "/.Trash-" + uid_);
    const std::vector<const TestCan*> cans = {&home, &shared, &own, &bySubvolume};
    WriteScratchMountInfo();
    EXPECT_EQ(PathsOf(trash::FindCans(env_, nullptr)), (Paths{home.path, shared.path, own.path, bySubvolume.path}));

    // Mount ids from statx (Linux 5.8), and from file handles alone, as before it.
    struct Case {
        const char* what;
        const char* hidden;  // PURGO_TEST_HIDE_MOUNT_IDS of the worker
    };
    for (const Case& c : {Case{"statx mount id", "0"}, Case{"file handle mount id", "statx"}}) {
        SCOPED_TRACE(c.what);
        for (const TestCan* can : cans) {
            can->TrashFile("letter");
            MakeDirs(can->files("folder/inner"));
            WriteFile(can->files("folder/inner/leaf"));
            can->WriteInfo("folder");
        }
        WriteFile(scratch_ / "config/trashrc", kFull);
        ScopedVariable hidden("PURGO_TEST_HIDE_MOUNT_IDS", c.hidden);
        env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

        EXPECT_EQ(report.removedEntries, 2 * cans.size());
        EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
        EXPECT_EQ(report.notExamined, Paths{});
        for (const TestCan* can : cans) {
            EXPECT_EQ(ListNames(can->files()), Names{}) << can->path;
            EXPECT_EQ(ListNames(can->info()), Names{}) << can->path;
        }
        EXPECT_EQ(Trashrc(), "[Status]\nEmpty=true\n");
    }
}

TEST_F(BtrfsVolumeTest, WithoutMountIdsAVolumeThatCannotBeToldIsAFailureAndACoveredOneIsNothing) {
    const TestCan own(top_ + "/.Trash-" + uid_);
    own.TrashFile("letter");
    // A tmpfs entirely covered by another one: out of everyone's reach, so nothing to empty and no failure.
    MountTmpfs(scratch_ / "covered");
    const TestCan covered(scratch_ / "covered/.Trash-" + uid_);
    covered.TrashFile("letter");
    MountTmpfs(scratch_ / "covered");
    WriteScratchMountInfo();

    ScopedVariable hidden("PURGO_TEST_HIDE_MOUNT_IDS", "1");
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    // The btrfs root shows another device than its line: maybe that volume, maybe not. It is not emptied, and
    // the emptying does not say that nothing stayed.
    EXPECT_EQ(report.notExamined, Paths{top_});
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.removedEntries, 0u);
    EXPECT_EQ(ListNames(own.files()), Names{"letter"});
    EXPECT_EQ(Trashrc(), kFull);
}

}  // namespace
}  // namespace trash_test
