// Cans on real (scratch) file systems: tmpfs volumes and bind mounts inside a private mount namespace.

#include "tests/freedesktop/trash/volume_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/removal_hooks.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/silent_fuse.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

class VolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
        MakeDirs(scratch_ / "home");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.probeSeconds = 2.0;
        uid_ = std::to_string(env_.uid);
    }

    void MountTmpfs(const std::string& at) {
        MakeDirs(at);
        ASSERT_EQ(mount("purgo-scratch", at.c_str(), "tmpfs", 0, "size=32m,mode=755"), 0) << std::strerror(errno);
    }

    void BindMount(const std::string& from, const std::string& to, bool readOnly = false) {
        ASSERT_EQ(mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        if (readOnly) {
            ASSERT_EQ(mount(nullptr, to.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }
    }

    // The real mountinfo cut down to the scratch mounts, so only scratch volumes are in play.
    void WriteScratchMountInfo() {
        std::ifstream in("/proc/self/mountinfo");
        std::string kept;
        for (std::string line; std::getline(in, line);) {
            std::vector<trash::MountEntry> parsed = trash::ParseMountInfo(line);
            if (!parsed.empty() &&
                parsed[0].mountPoint.compare(0, scratch_.path().size() + 1, scratch_.path() + "/") == 0) {
                kept += line + "\n";
            }
        }
        WriteFile(env_.mountInfoPath, kept);
    }

    std::vector<std::string> PathsOf(const std::vector<trash::Can>& cans) {
        std::vector<std::string> paths;
        for (const trash::Can& can : cans) paths.push_back(can.path);
        return paths;
    }

    // Fails the test unless every can lies in the scratch directory: nothing else may ever be emptied.
    void ExpectAllInScratch(const std::vector<trash::Can>& cans) {
        for (const trash::Can& can : cans) {
            ASSERT_EQ(can.path.compare(0, scratch_.path().size() + 1, scratch_.path() + "/"), 0) << can.path;
        }
    }

    ScratchDir scratch_;
    trash::Environment env_;
    std::string uid_;
};

TEST_F(VolumeTest, CansOfEveryKindOnAMountedVolumeAreFoundAndEmptied) {
    MountTmpfs(scratch_ / "vol");
    MakeDirs(scratch_ / "vol/.Trash");
    ASSERT_EQ(chmod((scratch_ / "vol/.Trash").c_str(), 01777), 0);
    TestCan shared(scratch_ / "vol/.Trash/" + uid_);
    TestCan own(scratch_ / "vol/.Trash-" + uid_);
    TestCan home(scratch_ / "data/Trash");
    for (const TestCan* can : {&shared, &own, &home}) {
        can->TrashFile("file");
        MakeDirs(can->files("dir/sub"));
        WriteFile(can->files("dir/sub/leaf"));
        can->WriteInfo("dir");
    }
    WriteScratchMountInfo();

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    ASSERT_EQ(PathsOf(cans), (Paths{home.path, shared.path, own.path}));
    EXPECT_EQ(cans[1].kind, trash::CanKind::VolumeShared);
    EXPECT_EQ(cans[2].kind, trash::CanKind::VolumePrivate);
    ASSERT_NO_FATAL_FAILURE(ExpectAllInScratch(cans));

    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 6u);
    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    for (const TestCan* can : {&shared, &own, &home}) {
        EXPECT_EQ(ListNames(can->files()), Names{}) << can->path;
        EXPECT_EQ(ListNames(can->info()), Names{}) << can->path;
    }
}

TEST_F(VolumeTest, AVolumeMountedTwiceIsEmptiedOnce) {
    MountTmpfs(scratch_ / "vol");
    MakeDirs(scratch_ / "again");
    BindMount(scratch_ / "vol", scratch_ / "again");
    TestCan can(scratch_ / "vol/.Trash-" + uid_);
    can.TrashFile("one");
    can.TrashFile("two");
    WriteScratchMountInfo();

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    ASSERT_EQ(cans.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ExpectAllInScratch(cans));
    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(scratch_ / "again/.Trash-" + uid_ + "/files"), Names{});
}

TEST_F(VolumeTest, ARootPathKeepsOnlyTheCansOfItsVolume) {
    MountTmpfs(scratch_ / "one");
    MountTmpfs(scratch_ / "two");
    TestCan first(scratch_ / "one/.Trash-" + uid_);
    TestCan second(scratch_ / "two/.Trash-" + uid_);
    TestCan home(scratch_ / "data/Trash");
    MakeDirs(scratch_ / "two/some/dir");
    for (const TestCan* can : {&first, &second, &home}) can->TrashFile("item");
    WriteScratchMountInfo();

    EXPECT_EQ(PathsOf(trash::FindCans(env_, (scratch_ / "two/some/dir").c_str())), Paths{second.path});
    EXPECT_EQ(PathsOf(trash::FindCans(env_, (scratch_ / "home").c_str())), Paths{home.path});

    // The same through the machine's whole mount table: still only the scratch volume's can.
    env_.mountInfoPath = "/proc/self/mountinfo";
    std::vector<trash::Can> cans = trash::FindCans(env_, (scratch_ / "two").c_str());
    ASSERT_EQ(PathsOf(cans), Paths{second.path});
    ASSERT_NO_FATAL_FAILURE(ExpectAllInScratch(cans));
    trash::Report report = trash::EmptyCans(cans, nullptr);
    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(ListNames(second.files()), Names{});
    EXPECT_EQ(ListNames(first.files()), Names{"item"});
    EXPECT_EQ(ListNames(home.files()), Names{"item"});

    // The same through the program's workers, on the scratch table again.
    second.TrashFile("again");
    env_.mountInfoPath = scratch_ / "mountinfo";
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    trash::Report workers = trash::EmptyAllCans(env_, (scratch_ / "two/some/dir").c_str(), nullptr);
    EXPECT_EQ(workers.removedEntries, 1u);
    EXPECT_EQ(workers.failedEntries, 0u);
    EXPECT_EQ(ListNames(second.files()), Names{});
    EXPECT_EQ(ListNames(first.files()), Names{"item"});
    EXPECT_EQ(ListNames(home.files()), Names{"item"});
    EXPECT_EQ(trash::EmptyAllCans(env_, (scratch_ / "no/such/dir").c_str(), nullptr).failedEntries, 0u);
}

// Whatever tells the engine about mounts: statx's mount id, else the one from a file handle (kernels before
// 5.8), else neither (the mount table is all there is).
struct MountIdCase {
    const char* what;
    unsigned hidden;
};

class HiddenMountIds {
public:
    explicit HiddenMountIds(unsigned hidden) { trash::hooks::hiddenMountIdSources = hidden; }
    ~HiddenMountIds() { trash::hooks::hiddenMountIdSources = 0; }
};

TEST_F(VolumeTest, MountsInsideACanAreNeverEnteredAndTheirEntriesStay) {
    const MountIdCase cases[] = {
        {"statx mount id", 0},
        {"file handle mount id", trash::hooks::kHideStatxMountId},
        {"no mount id", trash::hooks::kHideStatxMountId | trash::hooks::kHideHandleMountId},
    };
    int index = 0;
    for (const MountIdCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string vol = scratch_ / ("vol" + std::to_string(index));
        const std::string outside = scratch_ / ("outside" + std::to_string(index++));
        MountTmpfs(vol);
        TestCan can(vol + "/.Trash-" + uid_);
        // Another file system, the same file system bound elsewhere, a read-only bind, and a bound file.
        MakeDirs(outside);
        WriteFile(outside + "/precious", "keep");
        MakeDirs(vol + "/kept");
        WriteFile(vol + "/kept/precious", "keep");
        MakeDirs(can.files("other-fs/mnt"));
        BindMount(outside, can.files("other-fs/mnt"));
        MakeDirs(can.files("same-fs/mnt"));
        BindMount(vol + "/kept", can.files("same-fs/mnt"));
        MakeDirs(can.files("read-only"));
        WriteFile(can.files("read-only/file"));
        BindMount(can.files("read-only"), can.files("read-only"), /*readOnly=*/true);
        WriteFile(can.files("bound-file"));
        BindMount(outside + "/precious", can.files("bound-file"));
        for (const char* name : {"other-fs", "same-fs", "read-only", "bound-file"}) can.WriteInfo(name);
        can.TrashFile("fine");
        MakeDirs(can.files("fine-dir/sub"));
        can.WriteInfo("fine-dir");
        WriteScratchMountInfo();

        HiddenMountIds hidden(c.hidden);
        std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
        ASSERT_EQ(PathsOf(cans), Paths{can.path});
        trash::Report report = trash::EmptyCans(cans, nullptr);

        EXPECT_EQ(report.removedEntries, 2u);
        EXPECT_EQ(report.failedEntries, 4u);
        EXPECT_EQ(ListNames(can.files()), (Names{"bound-file", "other-fs", "read-only", "same-fs"}));
        EXPECT_EQ(ListNames(can.info()),
                  (Names{"bound-file.trashinfo", "other-fs.trashinfo", "read-only.trashinfo", "same-fs.trashinfo"}));
        EXPECT_EQ(ReadFile(outside + "/precious"), "keep");
        EXPECT_EQ(ReadFile(vol + "/kept/precious"), "keep");
        EXPECT_EQ(ListNames(can.files("read-only")), Names{"file"});
        umount2(vol.c_str(), MNT_DETACH);  // with what is bound inside: the next case's table has its own volume only
    }
}

// The table names a mount point; by the time it is opened the path may lead elsewhere. Each case leaves a
// victim's can where the path now leads: it must not be taken for the volume's.
TEST_F(VolumeTest, AMountPointIsTakenOnlyWhereItsPathLeadsToThatMountsRoot) {
    struct Case {
        const char* what;
        bool noOpenat2;
        bool inside;  // the line names a directory inside a mount (its id, its device) rather than its root
    };
    const Case cases[] = {
        {"a symlink swapped in above the mount point (openat2)", false, false},
        {"a symlink swapped in above the mount point (one component at a time)", true, false},
        {"a directory inside the mount, not its root", false, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = std::to_string(index++);
        TestCan victim(scratch_ / ("victim" + n + "/m/.Trash-" + uid_));
        victim.TrashFile("precious");
        std::string table;
        if (c.inside) {
            // The scratch folder's own mount, named at the victim's folder: right id and device, wrong directory.
            struct statx status;
            ASSERT_EQ(statx(AT_FDCWD, (scratch_ / ("victim" + n + "/m")).c_str(), 0, STATX_MNT_ID, &status), 0);
            ASSERT_NE(status.stx_mask & STATX_MNT_ID, 0u);
            table = std::to_string(status.stx_mnt_id) + " 1 " + std::to_string(status.stx_dev_major) + ":" +
                    std::to_string(status.stx_dev_minor) + " / " + scratch_ / ("victim" + n + "/m") +
                    " rw - ext4 /dev/scratch rw\n";
        } else {
            MountTmpfs(scratch_ / ("a" + n + "/m"));
            WriteScratchMountInfo();
            table = ReadFile(env_.mountInfoPath);
            ASSERT_EQ(rename((scratch_ / ("a" + n)).c_str(), (scratch_ / ("a" + n + ".old")).c_str()), 0);
            MakeSymlink(scratch_ / ("victim" + n), scratch_ / ("a" + n));
        }
        WriteFile(env_.mountInfoPath, table);
        trash::hooks::noOpenat2 = c.noOpenat2;
        std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
        trash::hooks::noOpenat2 = false;

        EXPECT_EQ(PathsOf(cans), Paths{});
        trash::EmptyCans(cans, nullptr);
        EXPECT_EQ(ListNames(victim.files()), Names{"precious"});
    }
}

TEST_F(VolumeTest, AMountCoveredByALaterOneIsFoundWhereItIsStillVisible) {
    MountTmpfs(scratch_ / "a");
    TestCan covered(scratch_ / "a/.Trash-" + uid_);
    covered.TrashFile("item");
    MakeDirs(scratch_ / "b");
    BindMount(scratch_ / "a", scratch_ / "b");
    MountTmpfs(scratch_ / "a");  // covers the first mount at a; its can is still at b
    TestCan cover(scratch_ / "a/.Trash-" + uid_);
    cover.TrashFile("item");
    WriteScratchMountInfo();

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    EXPECT_EQ(PathsOf(cans), (Paths{scratch_ / "b/.Trash-" + uid_, cover.path}));
    trash::Report report = trash::EmptyCans(cans, nullptr);
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(ListNames(scratch_ / "b/.Trash-" + uid_ + "/files"), Names{});
    EXPECT_EQ(ListNames(cover.files()), Names{});
}

bool HangOnFirstVolume(const std::string& directory) {
    if (directory.size() >= 6 && directory.compare(directory.size() - 6, 6, "/stuck") == 0) pause();
    return true;
}

TEST_F(VolumeTest, AHangingVolumeIsGivenUpWhileTheOthersAreEmptied) {
    MountTmpfs(scratch_ / "stuck");
    MountTmpfs(scratch_ / "fine");
    TestCan stuck(scratch_ / "stuck/.Trash-" + uid_);
    TestCan fine(scratch_ / "fine/.Trash-" + uid_);
    stuck.TrashFile("item");
    fine.TrashFile("item");
    WriteScratchMountInfo();
    env_.probe = &HangOnFirstVolume;
    env_.probeSeconds = 0.3;

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    ASSERT_EQ(PathsOf(cans), Paths{fine.path});
    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(ListNames(fine.files()), Names{});
    EXPECT_EQ(ListNames(stuck.files()), Names{"item"});
}

// Children of this process that sit in the kernel, unable to die ("D"): workers a dead mount holds.
int StuckChildren() {
    int stuck = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return 0;
    while (dirent* entry = readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid() && state == 'D') ++stuck;
    }
    closedir(processes);
    return stuck;
}

// The program's emptying (EmptyAllCans) with a volume whose FUSE server stops answering after the probe.
class DeadVolumeTest : public VolumeTest {
protected:
    void SetUp() override {
        VolumeTest::SetUp();
        if (IsSkipped()) return;
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
        env_.probeSeconds = 60;  // only the stall limit is meant to run out here
        env_.stallSeconds = 1.5;
        MakeDirs(scratch_ / "dead");
        std::string why = fuse_.Mount(scratch_ / "dead");
        if (!why.empty()) GTEST_SKIP() << why;
    }

    SilentFuse fuse_;
};

TEST_F(DeadVolumeTest, AVolumeThatStopsAnsweringIsGivenUpAndNamedAfterTheHomeTrashAndTheOthers) {
    // Like the program's instance lock: flock'd and, as any library may leave one, without O_CLOEXEC.
    WriteFile(scratch_ / "instance.lock");
    int lock = open((scratch_ / "instance.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    TestCan home(scratch_ / "data/Trash");
    home.TrashFile("letter");
    MountTmpfs(scratch_ / "fine");
    TestCan fine(scratch_ / "fine/.Trash-" + uid_);
    fine.TrashFile("photo");
    WriteScratchMountInfo();  // the dead volume comes first, the fine one after it

    std::vector<trash::Progress> seen;
    trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress p) { seen.push_back(p); });

    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.notExamined, Paths{scratch_ / "dead"});
    EXPECT_EQ(ListNames(home.files()), Names{});
    EXPECT_EQ(ListNames(fine.files()), Names{});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, seen.back().total);
    EXPECT_GE(fuse_.lookups(), 1);

    // The worker is still stuck on the dead volume, and holds nothing of ours: once our descriptor is closed,
    // the lock is free for the next start of the program.
    EXPECT_GE(StuckChildren(), 1) << "the worker was expected to stay stuck in the kernel";
    close(lock);
    int next = open((scratch_ / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(next, 0);
    EXPECT_EQ(flock(next, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    close(next);
    fuse_.Release();
}

int ThreadsOfThisProcess() { return static_cast<int>(ListNames("/proc/self/task").size()); }

TEST_F(DeadVolumeTest, AVolumeWhoseLastWorkerIsStillStuckIsReportedAtOnceAndNotStartedAgain) {
    WriteScratchMountInfo();
    trash::Report first = trash::EmptyAllCans(env_, nullptr, nullptr);
    ASSERT_EQ(first.notExamined, Paths{scratch_ / "dead"});
    ASSERT_GE(StuckChildren(), 1) << "the worker was expected to stay stuck in the kernel";
    const int lookups = fuse_.lookups();
    const int stuck = StuckChildren();
    const int threads = ThreadsOfThisProcess();

    for (int run = 0; run < 3; ++run) {
        trash::Report again = trash::EmptyAllCans(env_, nullptr, nullptr);
        EXPECT_EQ(again.notExamined, Paths{scratch_ / "dead"});
        EXPECT_EQ(again.failedEntries, 1u);
    }

    EXPECT_EQ(fuse_.lookups(), lookups) << "a new worker went to the dead volume";
    EXPECT_EQ(StuckChildren(), stuck);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
    fuse_.Release();
}

TEST_F(DeadVolumeTest, AHomeTrashThatStopsAnsweringIsAFailureNamed) {
    env_.xdgDataHome = scratch_ / "dead/data";
    WriteFile(env_.mountInfoPath, "");

    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    EXPECT_EQ(report.removedEntries, 0u);
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.notExamined, Paths{scratch_ / "dead/data/Trash"});
    fuse_.Release();
}

TEST_F(VolumeTest, AWorkerSlowToStartEmptiesItsVolumeAndAPlaceDroppedForTimeIsAFailureNamed) {
    TestCan home(scratch_ / "data/Trash");
    MountTmpfs(scratch_ / "vol");
    TestCan volume(scratch_ / "vol/.Trash-" + uid_);
    WriteScratchMountInfo();
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    env_.probeSeconds = 0.5;
    struct Case {
        const char* what;
        const char* startMs;  // how long each worker takes before it can speak (a starved machine)
        double stallSeconds;
        uint64_t removed;
        Paths named;
    };
    const Case cases[] = {
        {"slower to start than a volume has to answer", "1500", 5.0, 2, {}},
        {"slower to start than the stall limit", "2000", 0.5, 0, {home.path, scratch_ / "vol"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home.TrashFile("letter");
        volume.TrashFile("photo");
        ScopedVariable start("PURGO_TEST_SLOW_START_MS", c.startMs);
        env_.stallSeconds = c.stallSeconds;

        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

        EXPECT_EQ(report.removedEntries, c.removed);
        EXPECT_EQ(report.failedEntries, c.named.size());
        EXPECT_EQ(report.notExamined, c.named);
        EXPECT_EQ(ListNames(volume.files()).size(), c.named.size() / 2);
    }
}

TEST_F(VolumeTest, APlaceWhoseWorkerCannotStartOrEndsWithoutAReportIsAFailureNamed) {
    TestCan home(scratch_ / "data/Trash");
    home.TrashFile("letter");
    MountTmpfs(scratch_ / "vol");
    TestCan volume(scratch_ / "vol/.Trash-" + uid_);
    volume.TrashFile("photo");
    WriteScratchMountInfo();
    struct Case {
        const char* what;
        std::string workerPath;
        int startError;
    };
    const Case cases[] = {
        {"no worker program", scratch_ / "no-such-worker", 0},
        {"out of descriptors", PURGO_TEST_TRASH_WORKER, EMFILE},
        {"out of processes", PURGO_TEST_TRASH_WORKER, EAGAIN},
        {"a worker that ends without a word", "/bin/true", 0},
        {"a worker from another build", scratch_ / "other-build-worker", 0},
    };
    // It reports an empty place in another version of the records.
    WriteFile(scratch_ / "other-build-worker", "#!/bin/sh\necho hello 1\necho open\necho report 0 0\n");
    ASSERT_EQ(chmod((scratch_ / "other-build-worker").c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_.workerPath = c.workerPath;
        trash::hooks::childStartError = c.startError;
        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
        trash::hooks::childStartError = 0;

        EXPECT_EQ(report.removedEntries, 0u);
        EXPECT_EQ(report.failedEntries, 2u);
        EXPECT_EQ(report.notExamined, (Paths{home.path, scratch_ / "vol"}));
        EXPECT_EQ(ListNames(home.files()), Names{"letter"});
        EXPECT_EQ(ListNames(volume.files()), Names{"photo"});
    }

    // And with the worker there, both go.
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(report.notExamined, Paths{});
}

}  // namespace
}  // namespace trash_test
