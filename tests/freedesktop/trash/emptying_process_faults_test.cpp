// Emptying under faults a long-lived program meets while workers empty: a slow but working volume, a cancel,
// an allocation failure on a worker, a deep tree, many runs in one process, and a caller whose progress
// callback throws.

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

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer run time (GCC ships no header for it): bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define PURGO_HAVE_ALLOCATOR_STATS 1
#endif

#include "platform/freedesktop/trash/cancellation.h"
#include "tests/freedesktop/trash/emptying_faults.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

// ---- a slow but working volume: every system call answers, each after a while

TEST_F(EmptyingFaults, ASlowButWorkingVolumeIsEmptiedToTheEnd) {
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    env_.stallSeconds = 2.0;
    struct Case {
        const char* what;
        const char* slowCalls;
        int orphans;  // .trashinfo files without an item, younger than a minute: each stat-ed while planning
        int files;    // in one trashed directory: removed with no directory read in between
    };
    // Each case takes about twice the stall limit when nothing but the slow calls run.
    const Case cases[] = {
        {"unlinks of one big directory", "unlink", 0, 400},
        {"stats while planning", "stat", 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HookGuard<trash::hooks::Now> clock(trash::hooks::now, nullptr);  // the orphans are new by the real clock
        MakeDirs(can_.files("big"));
        can_.WriteInfo("big");
        for (int i = 0; i < c.files; ++i) WriteFile(can_.files("big/f") + std::to_string(i));
        for (int i = 0; i < c.orphans; ++i) can_.WriteInfo("orphan-" + std::to_string(i));
        can_.TrashFile("small");
        ScopedVariable calls("PURGO_TEST_SLOW_CALLS", c.slowCalls);
        ScopedVariable delay("PURGO_TEST_SLOW_MS", "10");

        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

        EXPECT_EQ(report.notExamined, Names{});
        EXPECT_EQ(report.failedEntries, 0u);
        EXPECT_EQ(report.removedEntries, 2u);
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()).size(), static_cast<size_t>(c.orphans));
        for (const std::string& orphan : ListNames(can_.info())) unlink(can_.info(orphan).c_str());
    }
}

// ---- cancelled while a worker empties a can that would take long

TEST_F(EmptyingFaults, ACancelledEmptyingStopsAndNamesWhatStayed) {
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    MakeDirs(can_.files("big"));
    can_.WriteInfo("big");
    for (int i = 0; i < 2000; ++i) WriteFile(can_.files("big/f") + std::to_string(i));
    ScopedVariable calls("PURGO_TEST_SLOW_CALLS", "unlink");
    ScopedVariable delay("PURGO_TEST_SLOW_MS", "20");  // 40 s to the end: only the cancel ends it
    trash::Cancellation cancel;
    env_.cancel = &cancel;

    trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress progress) {
        if (progress.total > 0) cancel.Cancel();  // once the worker has listed the can
    });

    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.notExamined, Names{can_.path});
    EXPECT_GE(report.failedEntries, 1u);
    EXPECT_EQ(ListNames(can_.files()), Names{"big"});
    EXPECT_EQ(ListNames(can_.info()), Names{"big.trashinfo"});

    // Cancelled before it starts, nothing is touched.
    report = trash::EmptyAllCans(env_, nullptr, nullptr);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.notExamined, Names{can_.path});
    EXPECT_EQ(report.removedEntries, 0u);
}

// ---- a worker stopped after it removed most of its can: what it removed is counted

TEST_F(EmptyingFaults, WhatAWorkerRemovedBeforeItWasStoppedIsCounted) {
    struct Case {
        const char* what;
        bool cancel;          // cancelled once the worker is stuck; otherwise given up for silence
        double stallSeconds;  // the silence that gives it up
    };
    const Case cases[] = {
        {"cancelled", true, 60.0},
        {"given up", false, 3.0},
    };
    constexpr uint64_t kEntries = 6;
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    // A lone .trashinfo goes after every entry: the worker hangs there for good, with the entries removed.
    ScopedVariable hang("PURGO_TEST_HANG_NAME", "hang.trashinfo");
    ScopedVariable ahead("PURGO_TEST_CLOCK_AHEAD_S", "3600");  // so that lone .trashinfo is long abandoned
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A can of its own: the worker of the case before may still be stuck on the last one.
        env_.xdgDataHome = scratch_ / c.what;
        TestCan can(env_.xdgDataHome + "/Trash");
        for (uint64_t i = 0; i < kEntries; ++i) can.TrashFile("entry-" + std::to_string(i));
        can.WriteInfo("hang");
        env_.stallSeconds = c.stallSeconds;
        trash::Cancellation cancel;
        env_.cancel = &cancel;
        uint64_t lastRemoved = 0;

        trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress progress) {
            EXPECT_GE(progress.removed, lastRemoved);
            EXPECT_LE(progress.removed, progress.done);
            lastRemoved = progress.removed;
            if (c.cancel && progress.done == kEntries) cancel.Cancel();
        });

        EXPECT_EQ(ListNames(can.files()), Names{});
        EXPECT_EQ(ListNames(can.info()), Names{"hang.trashinfo"});
        EXPECT_EQ(report.removedEntries, kEntries);
        EXPECT_EQ(report.failedEntries, 1u);
        EXPECT_EQ(report.notExamined, Names{can.path});
        EXPECT_EQ(report.cancelled, c.cancel);
        EXPECT_EQ(lastRemoved, kEntries);
    }
}

// ---- an exception on a worker (std::bad_alloc, as when memory runs out)

void ThrowOnOpeningBoom(int, const char* name) {
    if (std::strcmp(name, "boom") == 0) throw std::bad_alloc();
}

int ThrowOnUnlinkingBoom(int, const char* name) {
    if (std::strcmp(name, "boom") == 0) throw std::bad_alloc();
    return 0;
}

size_t CountEntries(const char* directory) { return ListNames(directory).size(); }

TEST_F(EmptyingFaults, AnExceptionOnAWorkerEndsTheEmptyingWithAFailure) {
    struct Where {
        const char* what;
        bool onOpen;  // else on unlinking a file in a big directory, where helpers may be the ones to throw
    };
    for (const Where& where : {Where{"opening a directory", true}, Where{"unlinking a file", false}}) {
        SCOPED_TRACE(where.what);
        TrashPairs("file-", 30);
        MakeDirs(can_.files("victim/a"));
        for (int i = 0; i < 2000; ++i) WriteFile(can_.files("victim/a/f" + std::to_string(i)));
        if (where.onOpen) {
            MakeDirs(can_.files("victim/a/boom"));
            WriteFile(can_.files("victim/a/boom/kept"));
        } else {
            WriteFile(can_.files("victim/a/boom"));
        }
        can_.WriteInfo("victim");
        const size_t descriptors = CountEntries("/proc/self/fd");
        const size_t threads = CountEntries("/proc/self/task");

        trash::Report report;
        {
            HookGuard<trash::hooks::BeforeOpenDirectory> open(trash::hooks::beforeOpenDirectory,
                                                              where.onOpen ? &ThrowOnOpeningBoom : nullptr);
            HookGuard<trash::hooks::FailCall> unlink(trash::hooks::failCall,
                                                     where.onOpen ? nullptr : &ThrowOnUnlinkingBoom);
            report = EmptyHomeTrash();  // also checks that progress ends with every entry counted
        }

        EXPECT_GE(report.failedEntries, 1u);
        EXPECT_EQ(report.firstFailedPath.rfind(can_.files("victim"), 0), 0u) << report.firstFailedPath;
        EXPECT_TRUE(Exists(can_.files("victim/a/boom")));
        EXPECT_TRUE(Exists(can_.info("victim.trashinfo")));
        EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
        EXPECT_EQ(CountEntries("/proc/self/task"), threads);
        RemoveTree(can_.files());
        RemoveTree(can_.info());
        MakeDirs(can_.files());
        MakeDirs(can_.info());
    }
}

// ---- the program's emptying, whose worker processes report through pipes, left by an exception

// The processes this one started and has not reaped (zombies too); nullopt where the kernel does not list them.
std::optional<std::set<std::string>> Children() {
    std::set<std::string> children;
    for (const std::string& task : ListNames("/proc/self/task")) {
        std::ifstream list("/proc/self/task/" + task + "/children");
        if (!list) return std::nullopt;
        for (std::string pid; list >> pid;) children.insert(pid);
    }
    return children;
}

TEST_F(EmptyingFaults, AnExceptionFromProgressLeavesNoDescriptorOrWorkerBehind) {
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    TrashPairs("first-", 3);
    trash::EmptyAllCans(env_, nullptr, nullptr);  // what a first run opens for good is open before counting
    const std::optional<std::set<std::string>> before = Children();
    if (!before) GTEST_SKIP() << "the kernel does not list a process's children";
    const size_t descriptors = CountEntries("/proc/self/fd");
    TrashPairs("file-", 30);

    // The first call comes before any worker starts; the second one while the home trash's worker reports.
    int calls = 0;
    EXPECT_THROW(trash::EmptyAllCans(env_, nullptr,
                                     [&calls](trash::Progress) {
                                         if (++calls == 2) throw std::bad_alloc();
                                     }),
                 std::bad_alloc);
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    // The worker is ended and reaped, if need be by a thread of its own: wait for that, with a limit for hangs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto leftBehind = [&before] {
        std::set<std::string> now = Children().value_or(std::set<std::string>{});
        return std::any_of(now.begin(), now.end(),
                           [&before](const std::string& pid) { return before->count(pid) == 0; });
    };
    while (leftBehind() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(leftBehind()) << "a worker process is still a child of this one";
}

// ---- memory of a deep walk: the names of the levels and little else

struct DepthSample {
    std::atomic<int> level{0};
    std::atomic<size_t> atShallow{0};
    std::atomic<size_t> atDeep{0};
} gDepth;
constexpr int kShallowLevel = 4000;
constexpr int kDeepLevel = 24000;

void SampleAllocatedBytes(int, const char*) {
#ifdef PURGO_HAVE_ALLOCATOR_STATS
    int level = ++gDepth.level;
    if (level == kShallowLevel) gDepth.atShallow = __sanitizer_get_current_allocated_bytes();
    if (level == kDeepLevel) gDepth.atDeep = __sanitizer_get_current_allocated_bytes();
#endif
}

std::string MemoryBackedTemp() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

class DeepEmptyingFaults : public HomeTrashTest {
protected:
    DeepEmptyingFaults() : HomeTrashTest(MemoryBackedTemp()) {}
};

TEST_F(DeepEmptyingFaults, MemoryGrowsByLittleMoreThanTheNamesOfTheLevels) {
#ifndef PURGO_HAVE_ALLOCATOR_STATS
    GTEST_SKIP() << "needs the sanitizer's allocator statistics";
#endif
    const std::string name(200, 'n');
    MakeDirs(can_.files("deep"));
    can_.WriteInfo("deep");
    int fd = open(can_.files("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDeepLevel + 10; ++level) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0) << "level " << level << ": " << std::strerror(errno);
        int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(child, 0);
        close(fd);
        fd = child;
    }
    close(fd);
    gDepth.level = 0;

    trash::Report report;
    {
        HookGuard<trash::hooks::BeforeOpenDirectory> sample(trash::hooks::beforeOpenDirectory, &SampleAllocatedBytes);
        report = EmptyHomeTrash();
    }

    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(ListNames(can_.files()), Names{});
    ASSERT_GT(gDepth.atDeep.load(), 0u);
    const double perLevel =
        (static_cast<double>(gDepth.atDeep) - static_cast<double>(gDepth.atShallow)) / (kDeepLevel - kShallowLevel);
    EXPECT_LT(perLevel, static_cast<double>(name.size()) + 100) << "bytes per level";
}

// ---- a long-lived process: many emptyings, some of them failing, leave no descriptor or thread behind

TEST_F(EmptyingFaults, ManyEmptyingsInOneProcessKeepDescriptorsAndThreadsLevel) {
    size_t descriptors = 0;
    size_t threads = 0;
    for (int run = 0; run < 24; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TrashPairs("f", 10);
        MakeDirs(can_.files("big/sub"));
        for (int i = 0; i < 600; ++i) WriteFile(can_.files("big/x" + std::to_string(i)));
        MakeDirs(can_.files("big/sub/boom"));
        can_.WriteInfo("big");
        can_.WriteInfo("orphan");
        TargetReadFault(can_.files());
        {
            // Every third run breaks off a listing, every third one more throws on a worker.
            HookGuard<trash::hooks::ReadDirectory> read(trash::hooks::readDirectory,
                                                        run % 3 == 1 ? &FailSecondReadOfTarget : nullptr);
            HookGuard<trash::hooks::BeforeOpenDirectory> open(trash::hooks::beforeOpenDirectory,
                                                              run % 3 == 2 ? &ThrowOnOpeningBoom : nullptr);
            trash::EmptyCans(HomeCans(), nullptr);
        }
        if (run == 0) {
            descriptors = CountEntries("/proc/self/fd");
            threads = CountEntries("/proc/self/task");
        }
        RemoveTree(can_.files());
        RemoveTree(can_.info());
        MakeDirs(can_.files());
        MakeDirs(can_.info());
    }
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

}  // namespace
}  // namespace trash_test
