// Places that do not answer, or answer slowly: a hanging or dead volume, a worker that is stuck, slow to start,
// cannot start or ends without a report; the others are still emptied and each such place is a failure named.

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

// A path shorter than six characters must be turned away first, because size() - 6 would wrap
// round on an unsigned size. For a path ending in "/stuck", pause() returns only after a signal
// handler has run, so the probe gives no answer; other paths answer at once.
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
    // A can that FindCans leaves out is never touched later, as EmptyCans works on this list
    // alone. That makes this the check that the hanging volume was dropped.
    ASSERT_EQ(PathsOf(cans), Paths{fine.path});
    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(ListNames(fine.files()), Names{});
    // The volume is an ordinary tmpfs and only its probe hangs, so the test can list it directly
    // without blocking.
    EXPECT_EQ(ListNames(stuck.files()), Names{"item"});
}

// Children of this process that sit in the kernel, unable to die ("D"): workers a dead mount holds.
int StuckChildren() {
    int stuck = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return 0;
    // Entries that are not processes need no filter: most have no stat file below them, and "self"
    // is this process, which is not its own child. A process that ends during the walk fails at
    // getline and is passed over.
    while (dirent* entry = readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // The command name stands in parentheses and may itself hold spaces or ")", so the search
        // is for the last one. From "41 (a) b) D 7 ..." the + 2 skips ") " and leaves "D 7 ...",
        // the state and the parent's pid.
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
        // A skip in the base SetUp returns from that function alone, so without this check the
        // mount would still be tried.
        if (IsSkipped()) return;
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
        env_.probeSeconds = 60;  // only the stall limit is meant to run out here
        env_.stallSeconds = 1.5;
        MakeDirs(scratch_ / "dead");
        std::string why = fuse_.Mount(scratch_ / "dead");
        if (!why.empty()) GTEST_SKIP() << why;
    }

    // Being a member of the derived class, it is destroyed before the members that VolumeTest
    // holds.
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
    // What the dead volume holds cannot be counted, so the whole place counts as one failure. The
    // two removed entries are "letter" and "photo".
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.notExamined, Paths{scratch_ / "dead"});
    EXPECT_EQ(ListNames(home.files()), Names{});
    EXPECT_EQ(ListNames(fine.files()), Names{});
    // back() on an empty vector is undefined, hence an ASSERT here and not an EXPECT.
    ASSERT_FALSE(seen.empty());
    // A place that is given up must still count as done, or the progress would end short of its
    // total.
    EXPECT_EQ(seen.back().done, seen.back().total);
    // Shows that the server was really asked something, so the failure does not come from a worker
    // that never reached the volume.
    EXPECT_GE(fuse_.lookups(), 1);

    // The worker is still stuck on the dead volume, and holds nothing of ours: once our descriptor is closed,
    // the lock is free for the next start of the program.
    EXPECT_GE(StuckChildren(), 1) << "the worker was expected to stay stuck in the kernel";
    // A flock belongs to the open file description, which a forked child shares through its copy
    // of the descriptor. If the stuck worker had kept a copy, closing ours would not free the
    // lock.
    close(lock);
    // A second open() makes a new file description, which conflicts with any remaining holder of
    // the lock even from within this process; a dup of the old descriptor would share its lock and
    // prove nothing.
    int next = open((scratch_ / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(next, 0);
    EXPECT_EQ(flock(next, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    close(next);
    fuse_.Release();
}

// The kernel keeps one entry here for each thread. The count is only compared with an earlier one,
// so its absolute value does not matter.
int ThreadsOfThisProcess() { return static_cast<int>(ListNames("/proc/self/task").size()); }

// The first run leaves a worker stuck, and the counts taken after it are the baseline. Three more
// runs must name the place again without adding a lookup, a stuck child or a thread.
TEST_F(DeadVolumeTest, AVolumeWhoseLastWorkerIsStillStuckIsReportedAtOnceAndNotStartedAgain) {
    WriteScratchMountInfo();
    trash::Report first = trash::EmptyAllCans(env_, nullptr, nullptr);
    ASSERT_EQ(first.notExamined, Paths{scratch_ / "dead"});
    ASSERT_GE(StuckChildren(), 1) << "the worker was expected to stay stuck in the kernel";
    const int lookups = fuse_.lookups();
    const int stuck = StuckChildren();
    const int threads = ThreadsOfThisProcess();

    Names notes;
    // Set after the first run, so that the notes of the repeats alone are collected.
    env_.note = [&notes](const std::string& line) { notes.push_back(line); };
    for (int run = 0; run < 3; ++run) {
        notes.clear();
        trash::Report again = trash::EmptyAllCans(env_, nullptr, nullptr);
        EXPECT_EQ(again.notExamined, Paths{scratch_ / "dead"});
        EXPECT_EQ(again.failedEntries, 1u);
        // The / binds tighter than the +, and the text after "dead" belongs to the literal joined
        // to the path, so each note is a single string. No home trash was made here, which is
        // noted but is not a failure.
        EXPECT_EQ(notes, (Names{"no home trash at " + scratch_ / "data/Trash",
                                "gave up " + scratch_ / "dead: not started: the worker given up there last time is "
                                                        "still stuck"}));
    }

    EXPECT_EQ(fuse_.lookups(), lookups) << "a new worker went to the dead volume";
    EXPECT_EQ(StuckChildren(), stuck);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
    fuse_.Release();
}

TEST_F(DeadVolumeTest, AHomeTrashThatStopsAnsweringIsAFailureNamed) {
    env_.xdgDataHome = scratch_ / "dead/data";
    // With an empty mount table the dead mount is not also visited as a volume, so the single
    // failure below is the home trash's. It is named by its can's path, where a volume is named by
    // its mount point.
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
        Names notes;
    };
    // The 0.5 is the stall limit of the second case. probeSeconds is 0.5 too, but the first case
    // shows that it does not bound the start: a worker needing 1.5 s is kept there, under a stall
    // limit of 5 s.
    const std::string late = ": its worker was killed: it had not started within 0.5 s";
    const Case cases[] = {
        {"slower to start than a volume has to answer",
         "1500",
         5.0,
         2,
         {},
         {"found the can " + home.path, "found the can " + volume.path + " (" + scratch_ / "vol)"}},
        {"slower to start than the stall limit",
         "2000",
         0.5,
         0,
         {home.path, scratch_ / "vol"},
         {"gave up " + home.path + late, "gave up " + scratch_ / "vol" + late}},
    };
    std::vector<std::string> notes;
    env_.note = [&notes](const std::string& line) { notes.push_back(line); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cans are filled again in each round, since a round that succeeds leaves them empty.
        home.TrashFile("letter");
        volume.TrashFile("photo");
        ScopedVariable start("PURGO_TEST_SLOW_START_MS", c.startMs);
        env_.stallSeconds = c.stallSeconds;
        notes.clear();

        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

        EXPECT_EQ(notes, c.notes);

        EXPECT_EQ(report.removedEntries, c.removed);
        EXPECT_EQ(report.failedEntries, c.named.size());
        EXPECT_EQ(report.notExamined, c.named);
        // Either both places are named or neither is, so half the count is what stays in the
        // volume: 0 / 2 = 0 files when it was emptied, 2 / 2 = 1 when "photo" is left.
        EXPECT_EQ(ListNames(volume.files()).size(), c.named.size() / 2);
    }
}

// The cans are filled once, before the loop: each failing case must leave "letter" and "photo" in
// place for the next one, and the last run then removes those same two.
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
        // An errno that the start of a worker is made to fail with, or 0 to let it start as usual.
        int startError;
        std::string why;  // what the note says of each place
    };
    // The missing program yields a real ENOENT, while EMFILE and EAGAIN are injected with a
    // working program. The last two cases do start, and fail by what the worker says or leaves
    // unsaid.
    const Case cases[] = {
        {"no worker program", scratch_ / "no-such-worker", 0,
         std::string("its worker could not be started: ") + std::strerror(ENOENT)},
        {"out of descriptors", PURGO_TEST_TRASH_WORKER, EMFILE,
         std::string("its worker could not be started: ") + std::strerror(EMFILE)},
        {"out of processes", PURGO_TEST_TRASH_WORKER, EAGAIN,
         std::string("its worker could not be started: ") + std::strerror(EAGAIN)},
        {"a worker that ends without a word", "/bin/true", 0, "its worker ended without a report"},
        {"a worker from another build", scratch_ / "other-build-worker", 0,
         "its worker speaks another version of the records (a worker of another build)"},
    };
    std::vector<std::string> notes;
    env_.note = [&notes](const std::string& line) { notes.push_back(line); };
    // It reports an empty place in another version of the records.
    WriteFile(scratch_ / "other-build-worker", "#!/bin/sh\necho hello 1\necho open\necho report 0 0\n");
    // The script is started by its path, so it needs execute permission; otherwise the case would
    // fail at the start and not on the version.
    ASSERT_EQ(chmod((scratch_ / "other-build-worker").c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_.workerPath = c.workerPath;
        trash::hooks::childStartError = c.startError;
        notes.clear();
        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
        // The hook is global, so it is cleared before any check and cannot affect a later run.
        trash::hooks::childStartError = 0;

        EXPECT_EQ(notes, (Names{"gave up " + home.path + ": " + c.why, "gave up " + scratch_ / "vol: " + c.why}));
        EXPECT_EQ(report.removedEntries, 0u);
        EXPECT_EQ(report.failedEntries, 2u);
        EXPECT_EQ(report.notExamined, (Paths{home.path, scratch_ / "vol"}));
        EXPECT_EQ(ListNames(home.files()), Names{"letter"});
        EXPECT_EQ(ListNames(volume.files()), Names{"photo"});
    }

    // And with the worker there, both go.
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    notes.clear();
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
    // The closing parenthesis is part of the last literal, so the joined path ends in "vol)". Home
    // comes before the volume, as in the failing cases.
    EXPECT_EQ(notes, (Names{"found the can " + home.path, "found the can " + volume.path + " (" + scratch_ / "vol)"}));
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(report.notExamined, Paths{});
}

}  // namespace
}  // namespace trash_test
