// Emptying under faults injected through the engine's seams while a can is listed: a directory listing that
// breaks off, a file system that reports no entry types, interrupted calls, a .trashinfo written a moment ago,
// and items trashed between the listings or after the click.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/freedesktop/trash/emptying_faults.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

// ---- a clock for the age of new .trashinfo files

std::atomic<time_t> gNow{0};
time_t FixedNow() { return gNow.load(); }

ino_t InodeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

time_t ChangeTime(const std::string& path) {
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_ctime;
}

TEST_F(EmptyingFaults, AListingThatBreaksOffLeavesTheCanUntouchedAndFailsIt) {
    for (const char* folder : {"files", "info"}) {
        SCOPED_TRACE(folder);
        TrashPairs("entry-", 100);
        MakeDirs(can_.files("tree/sub"));
        can_.WriteInfo("tree");
        const Names files = ListNames(can_.files());
        const Names info = ListNames(can_.info());
        TargetReadFault(can_.path + "/" + folder);

        trash::Report report;
        {
            HookGuard<trash::hooks::ReadDirectory> fault(trash::hooks::readDirectory, &FailSecondReadOfTarget);
            report = trash::EmptyCans(HomeCans(), nullptr);
        }

        EXPECT_GE(gReadFault.reads.load(), 2) << "the fault was never reached";
        EXPECT_EQ(report.removedEntries, 0u);
        EXPECT_EQ(report.failedEntries, 1u);
        EXPECT_EQ(report.firstFailedPath, can_.path);
        EXPECT_EQ(ListNames(can_.files()), files);
        EXPECT_EQ(ListNames(can_.info()), info);
        EXPECT_EQ(EmptyHomeTrash().failedEntries, 0u);  // and the next emptying, without the fault, takes it all
    }
}

// What an earlier emptying left in the private folder cannot be listed to the end: it stays, which is a failure
// named, and the can's entries go all the same.
TEST_F(EmptyingFaults, LeftoversThatCannotBeListedAreAFailureNamed) {
    TrashPairs("entry-", 3);
    const std::string aside = can_.path + "/expunged";
    MakeDirs(aside, 0700);
    for (int i = 0; i < 40; ++i) MakeDirs(aside + "/left-by-an-emptying-that-was-killed-" + std::to_string(i));
    TargetReadFault(aside);

    trash::Report report;
    {
        HookGuard<trash::hooks::ReadDirectory> fault(trash::hooks::readDirectory, &FailSecondReadOfTarget);
        report = trash::EmptyCans(HomeCans(), nullptr);
    }

    EXPECT_GE(gReadFault.reads.load(), 2) << "the fault was never reached";
    EXPECT_EQ(report.removedEntries, 3u);
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.notExamined, Names{aside});
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(aside).size(), 40u);
    EXPECT_EQ(EmptyHomeTrash().failedEntries, 0u);  // and the next emptying, without the fault, takes them
    EXPECT_FALSE(Exists(aside));
}

// ---- a file system that reports DT_UNKNOWN for every entry

long ReadWithoutTypes(int fd, void* buffer, size_t size) {
    long got = RealGetdents(fd, buffer, size);
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (long at = 0; at < got;) {
        unsigned short length;
        std::memcpy(&length, bytes + at + offsetof(dirent64, d_reclen), sizeof length);
        bytes[at + offsetof(dirent64, d_type)] = DT_UNKNOWN;
        at += length;
    }
    return got;
}

TEST_F(EmptyingFaults, UnknownEntryTypesGiveTheSameResult) {
    for (bool typesKnown : {true, false}) {
        SCOPED_TRACE(typesKnown ? "types known" : "types unknown");
        can_.TrashFile("paired");
        MakeDirs(can_.files("tree/a/b"));
        WriteFile(can_.files("tree/a/b/leaf"));
        MakeSymlink("..", can_.files("tree/a/up"));
        can_.WriteInfo("tree");
        WriteFile(can_.files("no-info"));
        can_.WriteInfo("no-item");
        MakeDirs(can_.info("folder.trashinfo"));  // a directory is no .trashinfo: stays
        MakeDirs(can_.files("dir-info"));         // an item whose .trashinfo is a directory: an orphan item
        MakeDirs(can_.info("dir-info.trashinfo"));

        trash::Report report;
        {
            HookGuard<trash::hooks::ReadDirectory> types(trash::hooks::readDirectory,
                                                         typesKnown ? nullptr : &ReadWithoutTypes);
            report = EmptyHomeTrash();
        }

        EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
        EXPECT_EQ(report.removedEntries, 5u);
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()), (Names{"dir-info.trashinfo", "folder.trashinfo"}));
        RemoveTree(can_.info("dir-info.trashinfo"));
        RemoveTree(can_.info("folder.trashinfo"));
    }
}

// ---- interrupted calls: every openat() and unlinkat() is interrupted once before it is made

int InterruptEveryOtherCall(int, const char*) {
    thread_local unsigned calls = 0;
    return (++calls % 2 == 1) ? EINTR : 0;
}

TEST_F(EmptyingFaults, InterruptedCallsAreMadeAgain) {
    TrashPairs("file-", 20);
    MakeDirs(can_.files("big/sub/deeper"));
    for (int i = 0; i < 1500; ++i) WriteFile(can_.files("big/f" + std::to_string(i)));
    WriteFile(can_.files("big/sub/deeper/leaf"));
    can_.WriteInfo("big");
    can_.WriteInfo("orphan");

    trash::Report report;
    {
        HookGuard<trash::hooks::FailCall> interrupt(trash::hooks::failCall, &InterruptEveryOtherCall);
        report = EmptyHomeTrash();
    }

    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(report.removedEntries, 22u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

// ---- progress while many removal threads count: a report never says more removed than dealt with

TEST_F(EmptyingFaults, ProgressNeverCountsMoreRemovedThanDone) {
    // Many tiny entries: the removal threads finish one every few microseconds, so each report is read while they
    // count. The fixture's emptying checks removed <= done in every report.
    for (int run = 0; run < 2; ++run) {
        TrashPairs("entry-", 20000);
        EXPECT_EQ(EmptyHomeTrash().removedEntries, 20000u);
    }
}

// ---- a .trashinfo written a moment ago whose item is not in files/ yet: a trash operation under way

TEST_F(EmptyingFaults, AnOrphanInfoIsLeftAloneForItsFirstMinute) {
    can_.TrashFile("paired");
    can_.WriteInfo("on-its-way");
    const time_t written =
        std::max(ChangeTime(can_.info("on-its-way.trashinfo")), ChangeTime(can_.info("paired.trashinfo")));
    HookGuard<trash::hooks::Now> clock(trash::hooks::now, &FixedNow);
    HookGuard<trash::hooks::Now> volumeClock(trash::hooks::volumeNow, &FixedNow);

    gNow = written + 59;
    trash::Report report = EmptyHomeTrash();
    EXPECT_EQ(report.removedEntries, 1u);  // a complete entry goes however new
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{"on-its-way.trashinfo"});

    gNow = written + 61;
    report = EmptyHomeTrash();
    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

// ---- a volume whose clock is off from this machine's (a network file system's server stamps the change times)

long gClockAhead = 0;
time_t SkewedNow() { return time(nullptr) + gClockAhead; }

TEST_F(EmptyingFaults, AgesOnAVolumeAreMeasuredByItsOwnClock) {
    struct Case {
        const char* what;
        long machineAhead;  // seconds this machine's clock is ahead of the volume's
    };
    const Case cases[] = {
        {"this machine two minutes ahead: a lone .trashinfo written now is still new", 120},
        {"this machine two minutes behind: an entry trashed before the click is part of it", -120},
    };
    HookGuard<trash::hooks::Now> volumeClock(trash::hooks::volumeNow, nullptr);  // read from the volume itself
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        can_.TrashFile("entry");
        can_.WriteInfo("on-its-way");
        gClockAhead = c.machineAhead;
        HookGuard<trash::hooks::Now> clock(trash::hooks::now, &SkewedNow);

        trash::Report report = EmptyHomeTrash();

        EXPECT_EQ(report.removedEntries, 1u);
        EXPECT_EQ(report.failedEntries, 0u);
        EXPECT_EQ(report.newerEntries, 0u);
        EXPECT_EQ(report.keptInfoFiles, 1u);
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()), Names{"on-its-way.trashinfo"});
        unlink(can_.info("on-its-way.trashinfo").c_str());
    }
}

// ---- a trash tool at work between the listings of files/ and info/: it writes the .trashinfo, then moves the
// item in

struct ArrivingItem {
    std::string can;
    ino_t files = 0;
    ino_t info = 0;
    std::atomic<bool> arrived{false};
} gArriving;

long ItemArrivesAfterTheFirstListing(int fd, void* buffer, size_t size) {
    long got = RealGetdents(fd, buffer, size);
    struct stat status;
    if (got == 0 && !gArriving.arrived && fstat(fd, &status) == 0 &&
        (status.st_ino == gArriving.files || status.st_ino == gArriving.info)) {
        gArriving.arrived = true;
        TestCan(gArriving.can).WriteInfo("arriving");
        WriteFile(gArriving.can + "/arriving-staged");
        EXPECT_EQ(rename((gArriving.can + "/arriving-staged").c_str(), (gArriving.can + "/files/arriving").c_str()), 0);
    }
    return got;
}

TEST_F(EmptyingFaults, AnItemTrashedBetweenTheListingsStaysWithItsInfo) {
    can_.TrashFile("old");
    gArriving.can = can_.path;
    gArriving.files = InodeOf(can_.files());
    gArriving.info = InodeOf(can_.info());
    gArriving.arrived = false;
    gNow = time(nullptr);  // the new .trashinfo is seconds old, as it really is
    HookGuard<trash::hooks::Now> clock(trash::hooks::now, &FixedNow);
    HookGuard<trash::hooks::Now> volumeClock(trash::hooks::volumeNow, &FixedNow);
    trash::Report report;
    {
        HookGuard<trash::hooks::ReadDirectory> tool(trash::hooks::readDirectory, &ItemArrivesAfterTheFirstListing);
        report = trash::EmptyCans(HomeCans(), nullptr);
    }
    ASSERT_TRUE(gArriving.arrived);
    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{"arriving"});
    EXPECT_EQ(ListNames(can_.info()), Names{"arriving.trashinfo"});
}

// ---- the can's private folder removed by another emptying of the same can (the user's other session, say)

struct PrivateFolderGoes {
    std::string path;
    ino_t info = 0;
    std::atomic<bool> gone{false};
};
PrivateFolderGoes gPrivateGoes;

// Once info/ is listed to its end: the other emptying, done, removes the private folder it found empty.
long PrivateFolderGoesAfterTheListings(int fd, void* buffer, size_t size) {
    const long got = RealGetdents(fd, buffer, size);
    struct stat status;
    if (got == 0 && fstat(fd, &status) == 0 && status.st_ino == gPrivateGoes.info && !gPrivateGoes.gone) {
        gPrivateGoes.gone = rmdir(gPrivateGoes.path.c_str()) == 0;
    }
    return got;
}

TEST_F(EmptyingFaults, AFolderThatCouldNotBeTakenAsideIsAFailureNotARestore) {
    MakeDirs(can_.files("folder/inside"));
    WriteFile(can_.files("folder/inside/file"));
    can_.WriteInfo("folder");
    gPrivateGoes.path = can_.path + "/expunged";
    gPrivateGoes.info = InodeOf(can_.info());
    gPrivateGoes.gone = false;
    trash::Report report;
    {
        HookGuard<trash::hooks::ReadDirectory> other(trash::hooks::readDirectory, &PrivateFolderGoesAfterTheListings);
        report = trash::EmptyCans(HomeCans(), nullptr);
    }
    ASSERT_TRUE(gPrivateGoes.gone);
    // Still in files/ with its .trashinfo: it stayed, which is a failure; nothing was restored.
    EXPECT_EQ(ListNames(can_.files()), Names{"folder"});
    EXPECT_EQ(ListNames(can_.info()), Names{"folder.trashinfo"});
    EXPECT_EQ(report.movedAwayEntries, 0u);
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.firstFailedPath, can_.files("folder"));
}

// ---- a folder put back after it could not be emptied, on a file system without RENAME_NOREPLACE

struct TrashedMeanwhile {
    std::string can;
    std::atomic<bool> trashed{false};
};
TrashedMeanwhile gMeanwhile;

// "stuck" inside the folder cannot go; as the emptying meets it, a trash tool trashes another "folder", whose name
// is free while the first is aside: its .trashinfo first, then the item.
int StuckWhileAnotherFolderIsTrashed(int, const char* name) {
    if (std::strcmp(name, "stuck") != 0) return 0;
    if (!gMeanwhile.trashed.exchange(true)) {
        WriteFile(gMeanwhile.can + "/info/folder.trashinfo", "the new one");
        MakeDirs(gMeanwhile.can + "/files/folder");
        WriteFile(gMeanwhile.can + "/files/folder/new");
    }
    return EPERM;
}

TEST_F(EmptyingFaults, AFolderPutBackNeverReplacesWhatWasTrashedMeanwhile) {
    for (bool withoutTheFlag : {false, true}) {
        SCOPED_TRACE(withoutTheFlag ? "a file system without RENAME_NOREPLACE" : "with RENAME_NOREPLACE");
        RemoveTree(can_.path);
        MakeDirs(can_.files("folder"));
        MakeDirs(can_.info());
        WriteFile(can_.files("folder/stuck"));
        WriteFile(can_.info("folder.trashinfo"), "the old one");
        gMeanwhile.can = can_.path;
        gMeanwhile.trashed = false;
        trash::hooks::noRenameNoReplace = withoutTheFlag;
        trash::Report report;
        {
            HookGuard<trash::hooks::FailCall> stuck(trash::hooks::failCall, &StuckWhileAnotherFolderIsTrashed);
            report = trash::EmptyCans(HomeCans(), nullptr);
        }
        trash::hooks::noRenameNoReplace = false;
        ASSERT_TRUE(gMeanwhile.trashed);
        EXPECT_EQ(report.failedEntries, 1u);
        // The new item keeps its own .trashinfo; the old one, which could not go back, stays aside with its own.
        EXPECT_EQ(ReadFile(can_.info("folder.trashinfo")), "the new one");
        EXPECT_EQ(ListNames(can_.files("folder")), Names{"new"});
        const Names aside = ListNames(can_.path + "/expunged");
        ASSERT_EQ(aside.size(), 2u);
        EXPECT_EQ(ReadFile(can_.path + "/expunged/" + aside[1]), "the old one");
        EXPECT_EQ(ListNames(can_.path + "/expunged/" + aside[0]), Names{"stuck"});
    }
}

// ---- items trashed after the emptying was asked for (onto a place not reached yet) are not part of it

TEST_F(EmptyingFaults, ItemsTrashedAfterTheClickStay) {
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    can_.TrashFile("before");
    can_.WriteInfo("orphan-before");
    const time_t click = ChangeTime(can_.info("before.trashinfo"));
    while (time(nullptr) <= click) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the next second
    can_.TrashFile("after");
    MakeDirs(can_.files("after-tree/sub"));
    can_.WriteInfo("after-tree");
    gNow = click;
    HookGuard<trash::hooks::Now> clock(trash::hooks::now, &FixedNow);

    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    EXPECT_EQ(report.removedEntries, 1u);  // the orphan is younger than a minute by the worker's own clock
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), (Names{"after", "after-tree"}));
    EXPECT_EQ(ListNames(can_.info()), (Names{"after-tree.trashinfo", "after.trashinfo", "orphan-before.trashinfo"}));
}

}  // namespace
}  // namespace trash_test
