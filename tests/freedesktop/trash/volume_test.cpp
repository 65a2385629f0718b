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

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/test_seams.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/silent_fuse.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

TEST_F(VolumeTest, CansOfEveryKindOnAMountedVolumeAreFoundAndEmptied) {
    MountTmpfs(scratch_ / "vol");
    MakeDirs(scratch_ / "vol/.Trash");
    // MakeDirs is followed by chmod because the shared .Trash needs the sticky bit: the trash
    // specification has a .Trash without it passed over, and chmod, unlike mkdir, is not narrowed
    // by the umask.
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
    // The order is part of the check: home first, then the volume's shared can, then its private
    // one. It also has to hold before cans[1] and cans[2] are read below.
    ASSERT_EQ(PathsOf(cans), (Paths{home.path, shared.path, own.path}));
    EXPECT_EQ(cans[1].kind, trash::CanKind::VolumeShared);
    EXPECT_EQ(cans[2].kind, trash::CanKind::VolumePrivate);
    // An ASSERT inside the helper returns only from the helper. This wrapper makes it end the test
    // as well, so EmptyCans is not reached with a can outside the scratch directory.
    ASSERT_NO_FATAL_FAILURE(ExpectAllInScratch(cans));

    trash::Report report = trash::EmptyCans(cans, nullptr);

    // Items directly in files/ are counted, not what lies in them: three cans with file and dir
    // give 3 x 2 = 6, though each dir also holds sub and leaf.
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
    // home and data both lie on the scratch directory's own file system, so a root path at one
    // selects the can kept in the other; neither tmpfs volume is involved.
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

// Hides mount id sources for one scope. The destructor runs even when a failed ASSERT returns
// early, so later cases see the real sources again. It sets 0 rather than the earlier value, so
// two of these must not be nested.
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
        // kept is on the can's own volume but outside the can. Bound into it, it has the same
        // device number as its surroundings, so comparing devices alone would not reveal the
        // mount.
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
        // Taken after the binds, so that the table lists the mounts inside the can as well; the
        // third case has nothing else to recognise them by.
        WriteScratchMountInfo();

        HiddenMountIds hidden(c.hidden);
        std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
        ASSERT_EQ(PathsOf(cans), Paths{can.path});
        trash::Report report = trash::EmptyCans(cans, nullptr);

        // fine and fine-dir go. The four entries that are or hold a mount point count as failed,
        // one each, whatever lies below them.
        EXPECT_EQ(report.removedEntries, 2u);
        EXPECT_EQ(report.failedEntries, 4u);
        EXPECT_EQ(ListNames(can.files()), (Names{"bound-file", "other-fs", "read-only", "same-fs"}));
        // An info file stays with its entry: without it, the item left in files/ would have lost
        // its original path and deletion date.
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
            // One mountinfo line: id, parent, device, root, mount point, options, a dash, type,
            // source and super options. With id 29 and device 8:1 it begins "29 1 8:1 / " and goes
            // on with the victim's folder. The / operator binds tighter than +, so the scratch
            // path is joined before it is appended.
            table = std::to_string(status.stx_mnt_id) + " 1 " + std::to_string(status.stx_dev_major) + ":" +
                    std::to_string(status.stx_dev_minor) + " / " + scratch_ / ("victim" + n + "/m") +
                    " rw - ext4 /dev/scratch rw\n";
        } else {
            MountTmpfs(scratch_ / ("a" + n + "/m"));
            WriteScratchMountInfo();
            // Read before the rename: in the first case the kernel's table would afterwards name
            // a0.old/m, while this copy still says a0/m.
            table = ReadFile(env_.mountInfoPath);
            ASSERT_EQ(rename((scratch_ / ("a" + n)).c_str(), (scratch_ / ("a" + n + ".old")).c_str()), 0);
            // In the first case a0/m now resolves through the symlink to victim0/m, an ordinary
            // directory holding a can; the mounted volume itself is at a0.old/m.
            MakeSymlink(scratch_ / ("victim" + n), scratch_ / ("a" + n));
        }
        WriteFile(env_.mountInfoPath, table);
        trash::hooks::noOpenat2 = c.noOpenat2;
        std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
        // Reset before the checks, as the hook is global and would reach later cases and tests.
        trash::hooks::noOpenat2 = false;

        EXPECT_EQ(PathsOf(cans), Paths{});
        // With nothing found there is nothing to empty; had the victim's can been taken, the next
        // check would show its item gone.
        trash::EmptyCans(cans, nullptr);
        EXPECT_EQ(ListNames(victim.files()), Names{"precious"});
    }
}

TEST_F(VolumeTest, AMountCoveredByALaterOneIsFoundWhereItIsStillVisible) {
    MountTmpfs(scratch_ / "a");
    TestCan covered(scratch_ / "a/.Trash-" + uid_);
    covered.TrashFile("item");
    MakeDirs(scratch_ / "b");
    // The bind has to come before the cover: afterwards, a would lead to the new tmpfs and b would
    // show that one instead.
    BindMount(scratch_ / "a", scratch_ / "b");
    MountTmpfs(scratch_ / "a");  // covers the first mount at a; its can is still at b
    // The same path string as covered, yet another directory, since a now leads to the second
    // tmpfs.
    TestCan cover(scratch_ / "a/.Trash-" + uid_);
    cover.TrashFile("item");
    WriteScratchMountInfo();

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    // The table has two lines for a and one for b. The earlier a no longer leads to its own mount,
    // so the covered can is reached through b, and the cover's can through the later a.
    EXPECT_EQ(PathsOf(cans), (Paths{scratch_ / "b/.Trash-" + uid_, cover.path}));
    trash::Report report = trash::EmptyCans(cans, nullptr);
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(ListNames(scratch_ / "b/.Trash-" + uid_ + "/files"), Names{});
    EXPECT_EQ(ListNames(cover.files()), Names{});
}

}  // namespace
}  // namespace trash_test
