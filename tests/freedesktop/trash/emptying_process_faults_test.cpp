// Emptying under faults a long-lived program meets while workers empty: a slow but working volume, a cancel,
// an allocation failure on a worker, a deep tree, many runs in one process, and a caller whose progress
// callback throws.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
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

#include <spawn.h>
#include <sys/wait.h>

#include "platform/freedesktop/trash/cancellation.h"
#include "platform/freedesktop/trash/worker_protocol.h"
#include "tests/freedesktop/trash/emptying_faults.h"

extern char** environ;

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
    trash::Cancellation cancel;
    env_.cancel = &cancel;
    Names notes;
    env_.note = [&notes](const std::string& line) { notes.push_back(line); };
    {
        ScopedVariable calls("PURGO_TEST_SLOW_CALLS", "unlink");
        ScopedVariable delay("PURGO_TEST_SLOW_MS", "20");  // 40 s to the end: only the cancel ends it
        const auto asked = std::chrono::steady_clock::now() + std::chrono::hours(1);
        auto cancelledAt = asked;
        trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress progress) {
            if (progress.total > 0 && !cancel.Cancelled()) {
                // Once the worker is well inside the big directory.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                cancel.Cancel();
                cancelledAt = std::chrono::steady_clock::now();
            }
        });
        // The worker does not finish the big directory within its grace: it is killed.
        EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(2));
        EXPECT_EQ(notes,
                  (Names{"found the can " + can_.path, "gave up " + can_.path +
                                                           ": its worker was killed: it had not stopped 0.5 s after "
                                                           "the cancel"}));

        EXPECT_TRUE(report.cancelled);
        EXPECT_EQ(report.notReached, Names{can_.path});
        EXPECT_EQ(report.notExamined, Names{});
        EXPECT_EQ(report.failedEntries, 0u);
        EXPECT_EQ(report.stoppedEntries, 1u);
        // Taken out of files/ with its .trashinfo before its emptying began: nothing of it is listed.
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()), Names{});
        EXPECT_EQ(ListNames(can_.path), (Names{"expunged", "files", "info"}));

        // Cancelled before it starts, nothing is touched.
        notes.clear();
        report = trash::EmptyAllCans(env_, nullptr, nullptr);
        EXPECT_EQ(notes, Names{"gave up " + can_.path + ": not started: the emptying was cancelled"});
        EXPECT_TRUE(report.cancelled);
        EXPECT_EQ(report.notReached, Names{can_.path});
        EXPECT_EQ(report.notExamined, Names{});
        EXPECT_EQ(report.removedEntries, 0u);
    }
    // What the killed worker left in the can's private folder goes at the next emptying.
    trash::Cancellation none;
    env_.cancel = &none;
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(ListNames(can_.path), (Names{"files", "info"}));
}

// ---- cancelled, or left by the program, while entries go: every entry goes with its .trashinfo or stays with it

// Items without their .trashinfo and .trashinfo files without their item.
Names Orphans(const TestCan& can) {
    Names orphans;
    const Names items = ListNames(can.files());
    const Names infos = ListNames(can.info());
    for (const std::string& item : items) {
        if (!std::binary_search(infos.begin(), infos.end(), item + ".trashinfo")) orphans.push_back("files/" + item);
    }
    for (const std::string& info : infos) {
        const std::string item = info.substr(0, info.size() - std::strlen(".trashinfo"));
        if (!std::binary_search(items.begin(), items.end(), item)) orphans.push_back("info/" + info);
    }
    return orphans;
}

// Runs the slow worker on the home trash as the program would, until it has dealt with `after` entries, and then goes
// away as a program killed mid-way does: both pipes closed. Returns when the worker has ended.
void LeaveTheWorkerAfter(const trash::Environment& env, uint64_t after) {
    int reports[2];
    int stop[2];
    ASSERT_EQ(pipe2(reports, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stop[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reports[1], STDOUT_FILENO);
    trash::worker::Place home;
    home.kind = trash::worker::Place::Kind::Home;
    home.uid = env.uid;
    home.started = time(nullptr);
    home.home = env.home;
    home.xdgDataHome = env.xdgDataHome;
    std::vector<std::string> words = trash::worker::FormatPlace(home);
    words.insert(words.begin(), "purgo-trash-worker");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, PURGO_TEST_SLOW_TRASH_WORKER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(stop[0]);
    close(reports[1]);
    std::string pending;
    char chunk[4096];
    bool reached = false;
    for (ssize_t got; !reached && (got = read(reports[0], chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end; !reached && (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            trash::worker::Record record;
            reached = trash::worker::ParseRecord(pending.substr(0, end), &record) &&
                      record.verb == trash::worker::Verb::Progress && record.done >= after;
        }
    }
    EXPECT_TRUE(reached) << "the worker ended first";
    close(reports[0]);
    close(stop[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
}

TEST_F(EmptyingFaults, AStoppedEmptyingLeavesNoEntryWithoutItsInfo) {
    struct Case {
        const char* what;
        uint64_t after;  // entries dealt with when it is stopped
        bool programGone;
    };
    const Case cases[] = {
        {"cancelled at 200", 200, false},
        {"cancelled at 1,500", 1500, false},
        {"the program gone at 600", 600, true},
    };
    constexpr int kEntries = 2000;
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    ScopedVariable calls("PURGO_TEST_SLOW_CALLS", "unlink");
    ScopedVariable delay("PURGO_TEST_SLOW_MS", "1");  // so the stop comes while every removal thread is on an entry
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrashPairs("entry-", kEntries);
        for (int i = 0; i < 20; ++i) {
            MakeDirs(can_.files("folder-" + std::to_string(i) + "/sub"));
            WriteFile(can_.files("folder-" + std::to_string(i) + "/sub/file"));
            can_.WriteInfo("folder-" + std::to_string(i));
        }
        const size_t before = ListNames(can_.files()).size();
        if (c.programGone) {
            ASSERT_NO_FATAL_FAILURE(LeaveTheWorkerAfter(env_, c.after));
        } else {
            trash::Cancellation cancel;
            env_.cancel = &cancel;
            trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress progress) {
                if (progress.done >= c.after) cancel.Cancel();
            });
            env_.cancel = nullptr;
            EXPECT_TRUE(report.cancelled);
            EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
            EXPECT_EQ(report.notExamined, Names{});
            EXPECT_EQ(report.notReached, Names{can_.path});
            EXPECT_EQ(report.removedEntries + report.stoppedEntries, before);
            EXPECT_EQ(ListNames(can_.files()).size(), report.stoppedEntries);
        }
        const size_t after = ListNames(can_.files()).size();
        EXPECT_LT(after, before) << "stopped before anything went";
        EXPECT_GT(after, 0u) << "stopped only at the end";
        EXPECT_EQ(Orphans(can_), Names{});
        EXPECT_EQ(ListNames(can_.path), (Names{"files", "info"}));  // the entry under way was finished
        RemoveTree(can_.files());
        RemoveTree(can_.info());
        MakeDirs(can_.files());
        MakeDirs(can_.info());
    }
}

// ---- a cancel that comes once everything is done changes nothing

TEST_F(EmptyingFaults, ACancelOnceEverythingIsDoneChangesNothing) {
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    TrashPairs("entry-", 5);
    MakeDirs(scratch_ / "home/.config");
    WriteFile(scratch_ / "home/.config/trashrc", "[Status]\nEmpty=false\n");
    trash::Cancellation cancel;
    env_.cancel = &cancel;

    trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress progress) {
        if (progress.total > 0 && progress.done == progress.total) cancel.Cancel();
    });

    ASSERT_TRUE(cancel.Cancelled());
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.removedEntries, 5u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(report.notExamined, Names{});
    EXPECT_EQ(report.notReached, Names{});
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_NE(ReadFile(scratch_ / "home/.config/trashrc").find("Empty=true"), std::string::npos);
}

// ---- a cancel that reaches a worker which has just ended

// A worker that has closed its end of the stop pipe (as one that has just ended, or died, has) when the cancel
// comes: asking it to stop must not raise SIGPIPE in the program, whose default action would end it.
TEST_F(EmptyingFaults, ACancelToAWorkerThatHasJustEndedLeavesTheProgramRunning) {
    const std::string worker = scratch_ / "gone-worker";
    WriteFile(worker, "#!/bin/sh\nexec 0<&-\nprintf 'hello " + std::to_string(trash::worker::kVersion) +
                          "\\nopen\\n'\nexec sleep 30\n");
    ASSERT_EQ(chmod(worker.c_str(), 0755), 0);
    env_.workerPath = worker;
    can_.TrashFile("entry");
    trash::Cancellation cancel;
    env_.cancel = &cancel;
    // Blocked, a SIGPIPE stays pending on this thread (the one that asks) instead of ending the test.
    sigset_t pipeOnly;
    sigset_t before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeOnly, &before), 0);
    int calls = 0;

    trash::Report report = trash::EmptyAllCans(env_, nullptr, [&](trash::Progress) {
        if (++calls == 2) cancel.Cancel();  // the first word of the worker: it has closed its stop pipe
    });

    sigset_t pending;
    sigpending(&pending);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    const timespec now{0, 0};
    if (raised) sigtimedwait(&pipeOnly, nullptr, &now);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_FALSE(raised) << "asking the worker to stop raised SIGPIPE";
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.notReached, Names{can_.path});
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{"entry"});
}

// ---- a worker that keeps no shared counts (it could not map them): its records are what it did

TEST_F(EmptyingFaults, AWorkerGivenUpWithoutSharedCountsIsJudgedByItsRecords) {
    using trash::worker::FormatRecord;
    using trash::worker::Record;
    using trash::worker::Verb;
    Record hello{Verb::Hello};
    hello.version = trash::worker::kVersion;
    Record can{Verb::Can};
    can.path = can_.path;
    Record progress{Verb::Progress};
    progress.done = 3;
    progress.total = 5;
    progress.removed = 3;
    std::string lines;
    for (const Record& record : {hello, Record{Verb::Open}, can, progress}) lines += FormatRecord(record) + "\\n";
    const std::string worker = scratch_ / "countless-worker";
    WriteFile(worker, "#!/bin/sh\nprintf '" + lines + "'\nexec sleep 30\n");
    ASSERT_EQ(chmod(worker.c_str(), 0755), 0);
    env_.workerPath = worker;
    env_.stallSeconds = 1.0;

    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    EXPECT_EQ(report.removedEntries, 3u);
    EXPECT_EQ(report.failedEntries, 2u);
    EXPECT_EQ(report.notExamined, Names{can_.path});
}

// ---- a worker that dies without its report (the system killed it): what it removed is counted

TEST_F(EmptyingFaults, WhatAWorkerRemovedBeforeItDiedIsCounted) {
    // It dies at its last item, a few milliseconds after its first: its last progress record is older than most of
    // what it removed.
    constexpr int kEntries = 300;
    for (int i = 0; i < kEntries; ++i) can_.TrashFile("entry-" + std::to_string(i));
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    ScopedVariable kill("PURGO_TEST_KILL_NAME", ("entry-" + std::to_string(kEntries - 1)).c_str());

    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    uint64_t gone = 0;  // entries without their file and their .trashinfo
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "entry-" + std::to_string(i);
        gone += !Exists(can_.files() + "/" + name) && !Exists(can_.info() + "/" + name + ".trashinfo");
    }
    ASSERT_LT(gone, static_cast<uint64_t>(kEntries));  // not the one it died at
    // Each removal thread (four at most) may have been between an entry's last unlink and its count when it died.
    EXPECT_LE(report.removedEntries, gone);
    EXPECT_GE(report.removedEntries + 4, gone);
    EXPECT_GE(report.failedEntries, 1u);
    EXPECT_EQ(report.notExamined, Names{can_.path});
}

// ---- a worker stopped after it removed most of its can: what it removed is counted

TEST_F(EmptyingFaults, WhatAWorkerRemovedBeforeItWasStoppedIsCounted) {
    struct Case {
        const char* what;
        bool cancel;          // cancelled once the worker is stuck; otherwise given up for silence
        double stallSeconds;  // the silence that gives it up
        const char* how;      // hangs in the kernel on its last job, or is stopped whole before it can report
    };
    const Case cases[] = {
        {"cancelled", true, 60.0, "PURGO_TEST_HANG_NAME"},
        {"given up", false, 3.0, "PURGO_TEST_HANG_NAME"},
        {"stopped with SIGSTOP, given up", false, 1.0, "PURGO_TEST_STOP_NAME"},
    };
    constexpr uint64_t kEntries = 6;
    env_.workerPath = PURGO_TEST_SLOW_TRASH_WORKER;
    ScopedVariable ahead("PURGO_TEST_CLOCK_AHEAD_S", "3600");  // so that lone .trashinfo is long abandoned
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A lone .trashinfo goes after every entry: the worker hangs or stops there, with the entries removed.
        ScopedVariable hang(c.how, "hang.trashinfo");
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
        // Left for the cancel, the last entry is no failure; given up, it is one.
        EXPECT_EQ(report.failedEntries, c.cancel ? 0u : 1u);
        EXPECT_EQ(report.stoppedEntries, c.cancel ? 1u : 0u);
        EXPECT_EQ(report.notExamined, c.cancel ? Names{} : Names{can.path});
        EXPECT_EQ(report.notReached, c.cancel ? Names{can.path} : Names{});
        EXPECT_EQ(report.cancelled, c.cancel);
        if (std::string(c.how) == "PURGO_TEST_HANG_NAME") {
            EXPECT_EQ(lastRemoved, kEntries);
        }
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
