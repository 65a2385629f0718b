/*
 * Checks that the first process to take a named lock holds it until it ends, that later ones are
 * told so, and that the lock's folder is refused when others could interfere with it. Each fixture
 * test works in a scratch folder named by the environment, which forked children inherit. Children
 * report over a pipe or by exit status, and some block on a second pipe so that the parent decides
 * when they die.
 */
#include "platform/qt/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/qt/scratch_folder.h"

namespace {

using qtforms::AcquireInstanceLock;
using qtforms::LockResult;

// The environment outlives a test, so a test may change or unset these variables freely: the next
// SetUp sets both again, to new folders.
class InstanceLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        runtime_ = scratch_.path() + "/runtime";
        // Mode 0700 is part of the setup: a runtime folder open to others is turned down, and the
        // lock would then go elsewhere.
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        home_ = scratch_.path() + "/home";
        ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
        ::setenv("HOME", home_.c_str(), 1);  // where a fallback goes, never the real home
    }
    ScratchFolder scratch_;
    std::string runtime_, home_;
};

// An exit status keeps only eight bits, so the results must stay distinct within 0 to 255 to be
// told apart by the parent.
int ExitCodeOf(LockResult result) { return static_cast<int>(result); }

TEST_F(InstanceLock, OfManySimultaneousStartsExactlyOneIsFirst) {
    constexpr int kStarts = 12;
    // One byte per child comes back through tried. Nothing is ever written to release: closing its
    // last write end wakes all the children at once with end of file.
    int tried[2], release[2];
    ASSERT_EQ(::pipe(tried), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child drops its own copy of release's write end, as its read would otherwise never
        // see end of file.
        if (pid == 0) {
            ::close(release[1]);
            ::close(tried[0]);
            const LockResult result = AcquireInstanceLock("test.lock");
            [[maybe_unused]] auto w = ::write(tried[1], "t", 1);
            char byte;
            [[maybe_unused]] auto r = ::read(release[0], &byte, 1);  // each start lives until every start has tried
            ::_exit(ExitCodeOf(result));
        }
        children.push_back(pid);
    }
    ::close(tried[1]);
    ::close(release[0]);
    // After twelve bytes every attempt is over and no child has been let go, so no lock came free
    // through an early exit.
    for (int i = 0; i < kStarts; ++i) {
        char byte;
        ASSERT_EQ(::read(tried[0], &byte, 1), 1);
    }
    ::close(release[1]);
    ::close(tried[0]);
    // Counted apart, so that an Unavailable result adds to neither and fails the test: 1 + 11 must
    // make up all 12.
    int acquired = 0, held = 0;
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == ExitCodeOf(LockResult::Acquired)) ++acquired;
        if (WEXITSTATUS(status) == ExitCodeOf(LockResult::HeldByAnother)) ++held;
    }
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(held, kStarts - 1);
}

TEST_F(InstanceLock, HeldWhileTheHolderLivesAndFreeOnceItDies) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(release[1]);
        ::close(ready[0]);
        // The answer goes through the pipe, not the exit status, because the parent needs it while
        // the holder is still alive.
        const bool ok = AcquireInstanceLock("test.lock") == LockResult::Acquired;
        [[maybe_unused]] auto w = ::write(ready[1], ok ? "y" : "n", 1);
        char byte;
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1);
        ::_exit(0);  // never unlocks: the kernel must
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_EQ(AcquireInstanceLock("test.lock"), LockResult::HeldByAnother);
    ::close(release[1]);
    int status = 0;
    // Reaping the holder first makes sure that its descriptors are closed; trying sooner would
    // race with its exit.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_EQ(AcquireInstanceLock("test.lock"), LockResult::Acquired);
    ::close(ready[0]);
}

TEST_F(InstanceLock, ARuntimeFolderOpenToOthersIsNotUsed) {
    ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0);
    EXPECT_NE(qtforms::RuntimeFolder(), runtime_);
    const std::string link = scratch_.path() + "/link";
    // With the mode private again, the link is the only reason left to refuse the folder.
    ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(runtime_.c_str(), link.c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_NE(qtforms::RuntimeFolder(), link);
}

TEST_F(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const std::string target = scratch_.path() + "/elsewhere";
    // The target does not exist, so an open that followed the link could create it, which the
    // lstat below would reveal.
    ASSERT_EQ(::symlink(target.c_str(), (runtime_ + "/test.lock").c_str()), 0);
    EXPECT_EQ(AcquireInstanceLock("test.lock"), LockResult::Unavailable);
    struct stat st {};
    EXPECT_NE(::lstat(target.c_str(), &st), 0);  // nothing was created through the link
}

// Without a runtime folder the lock lives in the home, which no other user can write to (a folder in /tmp another user
// could make first, and the lock would then be refused).
TEST_F(InstanceLock, WithoutARuntimeFolderTheLockIsInTheHome) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = home_ + "/.cache/purgo";
    EXPECT_EQ(qtforms::RuntimeFolder(), folder);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The home began empty, so this folder was made by the call above, with access for its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(AcquireInstanceLock("test.lock"), LockResult::Acquired);
    // The parent keeps the lock while the child tries, which shows that it outlasts the call that
    // took it.
    const pid_t other = ::fork();
    if (other == 0) ::_exit(ExitCodeOf(AcquireInstanceLock("test.lock")));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(WEXITSTATUS(status), ExitCodeOf(LockResult::HeldByAnother));
    // A home others can write to is no place for it, nor a cache folder that is a link.
    ::setenv("HOME", (scratch_.path() + "/open").c_str(), 1);
    ASSERT_EQ(::mkdir((scratch_.path() + "/open").c_str(), 0777), 0);
    // The umask cuts the mode given to mkdir (0777 under 022 becomes 0755), so chmod sets it in
    // full.
    ASSERT_EQ(::chmod((scratch_.path() + "/open").c_str(), 0777), 0);
    EXPECT_EQ(qtforms::RuntimeFolder(), "");
    ::setenv("HOME", (scratch_.path() + "/linked").c_str(), 1);
    ASSERT_EQ(::mkdir((scratch_.path() + "/linked").c_str(), 0700), 0);
    // The link leads to the cache folder accepted earlier and this home is private, so only the
    // link itself can cause the refusal.
    ASSERT_EQ(::symlink((home_ + "/.cache").c_str(), (scratch_.path() + "/linked/.cache").c_str()), 0);
    EXPECT_EQ(qtforms::RuntimeFolder(), "");
}

TEST(InstanceLockName, OneLockPerDisplay) {
    struct Case {
        const char *platform, *display, *name;
    };
    // The screen number is dropped only after the colon, so the dot in host.example stays. Slashes
    // become underscores, keeping the name a single path component, and an empty display takes its
    // hyphen with it.
    const Case cases[] = {
        {"xcb", ":0", "purgo-xcb-:0.lock"},
        {"xcb", ":0.1", "purgo-xcb-:0.lock"},  // another screen of the same display
        {"xcb", "localhost:10.0", "purgo-xcb-localhost:10.lock"},
        {"xcb", "host.example:1", "purgo-xcb-host.example:1.lock"},
        {"wayland", "wayland-0", "purgo-wayland-wayland-0.lock"},
        {"wayland", "/run/user/1000/wayland-1", "purgo-wayland-_run_user_1000_wayland-1.lock"},
        {"offscreen", "", "purgo-offscreen.lock"},
    };
    for (const auto& c : cases) EXPECT_EQ(qtforms::InstanceLockName(c.platform, c.display), c.name) << c.display;
}

}  // namespace
