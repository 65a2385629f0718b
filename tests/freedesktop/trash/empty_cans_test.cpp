// Emptying the home trash: what goes, what stays, and what can never be reached.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/freedesktop/trash/test_seams.h"
#include "tests/freedesktop/trash/home_trash_fixture.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

// bind() creates the socket's file, and closing the descriptor does not remove it, so the entry is
// still there when the can is emptied. The ASSERTs only leave this function; the caller has to
// look for the failure itself.
void MakeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison is strict because the copy below takes the terminating zero too: with the 108
    // bytes Linux gives sun_path, a path of 107 fits and one of 108 is refused.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
}

using HomeTrashEmptying = HomeTrashTest;

// The targets lie in the scratch folder but outside the can, and their contents are read again at
// the end: a walk that followed either link would have removed or changed them.
TEST_F(HomeTrashEmptying, EveryKindOfEntryGoesAndSymlinkTargetsOutsideStay) {
    MakeDirs(scratch_ / "outside/dir");
    WriteFile(scratch_ / "outside/file", "keep me");
    WriteFile(scratch_ / "outside/dir/inner", "keep me too");

    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Kind> kinds = {
        {"regular", [](const std::string& p) { WriteFile(p, "content"); }},
        {"empty-dir", [](const std::string& p) { MakeDirs(p); }},
        {"tree",
         [](const std::string& p) {
             MakeDirs(p + "/a/b/c");
             WriteFile(p + "/a/b/c/leaf");
             WriteFile(p + "/a/top");
             // Seen from a/b, "../.." is the tree's own top, so a walk that followed links would
             // go round in circles here.
             MakeSymlink("../..", p + "/a/b/up");
         }},
        {"link-to-file", [&](const std::string& p) { MakeSymlink(scratch_ / "outside/file", p); }},
        {"link-to-dir", [&](const std::string& p) { MakeSymlink(scratch_ / "outside/dir", p); }},
        {"dangling-link", [](const std::string& p) { MakeSymlink("/nonexistent/target", p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"socket", [](const std::string& p) { MakeSocket(p); }},
    };
    for (const Kind& kind : kinds) {
        // An ASSERT inside one of the lambdas returns from that lambda alone; this wrapper ends
        // the test when an entry could not be made.
        ASSERT_NO_FATAL_FAILURE(kind.make(can_.files(kind.name))) << kind.name;
        can_.WriteInfo(kind.name);
    }

    trash::Report report = EmptyHomeTrash();

    // Each top-level entry counts once whatever it holds: "tree" adds one, not one for each folder
    // and file in it.
    EXPECT_EQ(report.removedEntries, kinds.size());
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(report.firstFailedPath, "");
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
    EXPECT_EQ(ReadFile(scratch_ / "outside/file"), "keep me");
    EXPECT_EQ(ReadFile(scratch_ / "outside/dir/inner"), "keep me too");
}

TEST_F(HomeTrashEmptying, OrphansGoBothWaysWhileOtherInfoFilesAndTheCanFoldersStay) {
    can_.TrashFile("paired");
    WriteFile(can_.files("no-info"));                    // an item whose .trashinfo went missing
    can_.WriteInfo("no-item");                           // a .trashinfo whose item went missing
    WriteFile(can_.info("notes.txt"), "not ours");       // not a .trashinfo: stays
    WriteFile(can_.info(".trashinfo"), "no base name");  // just the suffix: not an entry's info, stays
    MakeDirs(can_.info("folder.trashinfo"));             // a directory is no .trashinfo: stays
    WriteFile(can_.path + "/directorysizes", "4096 1700000000 paired\n");

    // The orphan .trashinfo is seconds old, which leaves it alone (a trash operation may be under way); an hour
    // on it is long abandoned.
    trash::hooks::now = +[]() -> time_t { return time(nullptr) + 3600; };
    // Both clocks move together, so the orphan's age comes out at about an hour whichever of them
    // it is measured by.
    trash::hooks::volumeNow = trash::hooks::now.load();
    trash::Report report = EmptyHomeTrash();
    // The seams are global and no guard holds them here, so they are put back by hand before the
    // checks; otherwise later tests in this process would run an hour ahead.
    trash::hooks::now = nullptr;
    trash::hooks::volumeNow = nullptr;

    // The three are "paired", the item without a .trashinfo and the .trashinfo without an item; an
    // orphan of either sort counts as one entry.
    EXPECT_EQ(report.removedEntries, 3u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), (Names{".trashinfo", "folder.trashinfo", "notes.txt"}));
    EXPECT_FALSE(Exists(can_.path + "/directorysizes"));
    EXPECT_EQ(ListNames(can_.path), (Names{"files", "info"}));
}

TEST_F(HomeTrashEmptying, NamesAreBytes) {
    // Among these are bytes that are not valid UTF-8, names a command would take for options, a
    // glob, and a newline: they would go wrong if names were decoded, split into lines or passed
    // through a shell.
    const Names names = {"caf\xc3\xa9", "bad\xff\xfeutf8", "new\nline", "-rf", "--", "-", " spaced ", "*",
                         "a\\b",        "tab\there",       ".hidden"};
    for (const std::string& name : names) {
        MakeDirs(can_.files(name + "dir"));
        // The same name is used again one level down, so the walk inside a folder meets it as well
        // as the listing of files/.
        WriteFile(can_.files(name + "dir/" + name));
        can_.WriteInfo(name + "dir");
        can_.TrashFile(name);
    }

    trash::Report report = EmptyHomeTrash();

    // Eleven names, each trashed once as a folder and once as a file, make 22; the files inside
    // the folders are not counted.
    EXPECT_EQ(report.removedEntries, 2 * names.size());
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

// Empties the cans with the permission checks a user meets: as root (who would not need any permission fix-up)
// the scratch tree is handed to "nobody" and emptied in a child running as that user. True when the emptying
// removed `removed` entries and failed none.
bool EmptiesAsTheirOwner(const ScratchDir& scratch, const std::vector<trash::Can>& cans, uint64_t removed) {
    if (geteuid() != 0) {
        trash::Report report = trash::EmptyCans(cans, nullptr);
        EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
        return report.failedEntries == 0 && report.removedEntries == removed;
    }
    const uid_t user = 65534;
    // The other user has to pass through the scratch folder to reach the can, which needs its
    // search permission.
    EXPECT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    int status = 0;
    // This runs at every call, so entries that root added since the last one are handed over too.
    RunCommand("chown -R 65534:65534 '" + (scratch / "data") + "'", &status);
    EXPECT_EQ(status, 0);
    // Giving up root with setuid() cannot be undone, so a child does it and the test itself stays
    // root for its checks and later rounds.
    pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        // The order matters: once the user id is changed, the process may no longer change its
        // groups.
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
        trash::Report report = trash::EmptyCans(cans, nullptr);
        // The child's result travels in its exit status, since a failed EXPECT there would not
        // reach the parent. _exit() also keeps the child from running the test's destructors and
        // exit handlers a second time.
        _exit(report.failedEntries == 0 && report.removedEntries == removed ? 0 : 1);
    }
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(HomeTrashEmptying, UsersOwnLockedDirectoriesAreOpenedUp) {
    struct Locked {
        const char* name;
        mode_t mode;
    };
    // Each mode takes away something different: 0500 lists but lets nothing be removed, 0600 lists
    // names but cannot reach them, 0300 reaches them but cannot list, and 0 allows nothing.
    const std::vector<Locked> locked = {{"read-only", 0500}, {"no-search", 0600}, {"no-read", 0300}, {"nothing", 0}};
    for (const Locked& dir : locked) {
        MakeDirs(can_.files(dir.name) + "/sub");
        WriteFile(can_.files(dir.name) + "/file");
        WriteFile(can_.files(dir.name) + "/sub/file");
        can_.WriteInfo(dir.name);
    }
    WriteFile(can_.files("read-only-file"));
    ASSERT_EQ(chmod(can_.files("read-only-file").c_str(), 0400), 0);
    can_.WriteInfo("read-only-file");
    ASSERT_EQ(chmod(can_.files("read-only/sub").c_str(), 0), 0);  // nested: fixed on the way down
    // The modes are set only once all the contents exist; a test run by an ordinary user could not
    // write into folders already locked.
    for (const Locked& dir : locked) ASSERT_EQ(chmod(can_.files(dir.name).c_str(), dir.mode), 0);

    EXPECT_TRUE(EmptiesAsTheirOwner(scratch_, HomeCans(), locked.size() + 1));
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

TEST_F(HomeTrashEmptying, TheCansOwnLockedFoldersAreOpenedUp) {
    struct Case {
        const char* folder;
        mode_t mode;
    };
    for (const Case& c : {Case{"files", 0}, Case{"info", 0}, Case{"files", 0100}, Case{"info", 0500}}) {
        // The mode is printed in decimal: 0500 shows as 320 and 0100 as 64.
        SCOPED_TRACE(std::string(c.folder) + " " + std::to_string(c.mode));
        can_.TrashFile("letter");
        MakeDirs(can_.files("folder/sub"));
        can_.WriteInfo("folder");
        const std::string folder = can_.path + "/" + c.folder;
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);

        EXPECT_TRUE(EmptiesAsTheirOwner(scratch_, HomeCans(), 2));
        struct stat status;
        ASSERT_EQ(stat(folder.c_str(), &status), 0);
        // The can's folder keeps the owner's full permissions after the emptying; its locked mode
        // is not put back.
        EXPECT_EQ(status.st_mode & S_IRWXU, S_IRWXU);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()), Names{});
    }
}

TEST_F(HomeTrashEmptying, EntryThatCannotGoStaysWithItsInfoWhileTheRestGoes) {
    MakeDirs(can_.files("stuck-dir"));
    WriteFile(can_.files("stuck-dir/immutable"));
    WriteFile(can_.files("stuck-dir/loose"));
    can_.WriteInfo("stuck-dir");
    can_.TrashFile("fine-1");
    can_.TrashFile("fine-2");
    if (!SetImmutable(can_.files("stuck-dir/immutable"), true)) {
        GTEST_SKIP() << "setting the immutable flag needs root (CAP_LINUX_IMMUTABLE) and a file system that has it";
    }

    trash::Report report = EmptyHomeTrash();
    // The flag comes off at once, because an immutable file would also keep the scratch tree from
    // being removed.
    SetImmutable(can_.files("stuck-dir/immutable"), false);

    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 1u);
    // The path named is that of the file that would not go, not of its entry, and it is given as
    // it stands under files/. The entry still counts as a single failure.
    EXPECT_EQ(report.firstFailedPath, can_.files("stuck-dir/immutable"));
    EXPECT_EQ(ListNames(can_.files()), Names{"stuck-dir"});
    EXPECT_EQ(ListNames(can_.files("stuck-dir")), Names{"immutable"});  // everything else in it went
    EXPECT_EQ(ListNames(can_.info()), Names{"stuck-dir.trashinfo"});
}

// 100,000 directory removals cost minutes on a busy journalled disk and about a second in memory; the
// depth is what is under test, so the tree goes to /dev/shm when there is one.
std::string MemoryBackedTemp() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

class DeepTreeEmptying : public HomeTrashTest {
protected:
    DeepTreeEmptying() : HomeTrashTest(MemoryBackedTemp()) {}
};

TEST_F(DeepTreeEmptying, TreeDeeperThanTheDescriptorLimitEmpties) {
    constexpr int kDepth = 100000;
    MakeDirs(can_.files("deep"));
    can_.WriteInfo("deep");
    // The tree is built from descriptor to descriptor: a path of 100,000 levels of "/d" would take
    // 200,000 bytes, far over the 4096 of PATH_MAX.
    int fd = open(can_.files("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0700), 0) << "level " << level << ": " << std::strerror(errno);
        // Levels 0, 1000 and so on to 99000 get a file beside the next folder, 100 in all, so the
        // climb back up meets more than bare folders.
        if (level % 1000 == 0) {
            int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(file, 0);
            close(file);
        }
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(child, 0);
        close(fd);
        fd = child;
    }
    close(fd);
    can_.TrashFile("shallow");

    // Far fewer descriptors than levels: the walk has to give ancestors back and climb up again.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // Only the soft limit drops; with the hard one untouched, the old value can be restored
    // without privileges.
    tight.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    trash::Report report = EmptyHomeTrash();
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

TEST_F(HomeTrashEmptying, ALowDescriptorLimitStillEmptiesDeepTreesInParallel) {
    // Two trees deeper than the limit allows each thread to hold, emptied at once by the worker's threads.
    for (const char* tree : {"left", "right"}) {
        std::string path = can_.files(tree);
        // Sixty levels in each tree make about 120 folders open at once if both were held whole,
        // against a limit of 64 for the entire process.
        for (int level = 0; level < 60; ++level) path += "/d";
        MakeDirs(path);
        WriteFile(path + "/leaf");
        can_.WriteInfo(tree);
    }
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 64;  // the worker inherits it
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
}

// The race: between listing a directory and opening it, someone replaces it with a symlink to a
// directory outside the can. The hook stages that at the exact moment. A trashed directory itself is opened in the
// can's private folder, under the name it was given there.
std::string gSwapName;
std::string gSwapTarget;
// The real folder is renamed to here, so this has to be on the can's file system: renameat() does
// not cross from one to another.
std::string gMovedAway;

bool IsPrivateFolder(int fd) {
    char path[4096];
    // readlink() writes no terminating zero, so the string is built from the length it returns; a
    // failure gives -1 and counts as "not the private folder".
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return length > 0 && std::string(path, static_cast<size_t>(length)).ends_with("/Trash/expunged");
}

// Called with the parent's descriptor and the name about to be opened. "*" stands for whatever
// name comes up in the private folder, since the test cannot know the one given there; other
// values must match exactly.
void SwapDirectoryForSymlink(int parentFd, const char* name) {
    if (gSwapName != name && !(gSwapName == "*" && IsPrivateFolder(parentFd))) return;
    gSwapName.clear();  // once
    ASSERT_EQ(renameat(parentFd, name, AT_FDCWD, gMovedAway.c_str()), 0) << std::strerror(errno);
    ASSERT_EQ(symlinkat(gSwapTarget.c_str(), parentFd, name), 0) << std::strerror(errno);
}

class HookGuard {
public:
    explicit HookGuard(trash::hooks::BeforeOpenDirectory hook) { trash::hooks::beforeOpenDirectory = hook; }
    ~HookGuard() { trash::hooks::beforeOpenDirectory = nullptr; }
};

TEST_F(HomeTrashEmptying, DirectorySwappedForSymlinkMidwayCannotReachOutside) {
    for (const char* where : {"victim", "outer/victim"}) {
        SCOPED_TRACE(where);
        MakeDirs(scratch_ / "sentinel");
        WriteFile(scratch_ / "sentinel/precious", "keep");
        // Without a slash find() gives npos and substr() keeps the whole name, so "victim" gives
        // "victim" and "outer/victim" gives "outer", the entry that needs the .trashinfo.
        std::string top = std::string(where).substr(0, std::string(where).find('/'));
        MakeDirs(can_.files(where));
        WriteFile(can_.files(where) + "/inside");
        can_.WriteInfo(top);
        // A folder that is itself the entry is opened under a new name, hence "*"; one nested in
        // "outer" still has its own.
        gSwapName = top == where ? "*" : "victim";
        gSwapTarget = scratch_ / "sentinel";
        gMovedAway = scratch_ / "moved-away";

        trash::Report report;
        {
            HookGuard guard(&SwapDirectoryForSymlink);
            report = EmptyHomeTrash();
        }

        EXPECT_TRUE(gSwapName.empty()) << "the hook never ran";
        EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
        EXPECT_EQ(ListNames(can_.files()), Names{});  // the symlink itself went
        EXPECT_EQ(ReadFile(scratch_ / "sentinel/precious"), "keep");
        // The folder that was moved out keeps its file: the emptying did not go after it.
        EXPECT_EQ(ListNames(scratch_ / "moved-away"), Names{"inside"});
        // The next round renames another folder to this path, which fails while a folder with
        // something in it is there.
        RemoveTree(scratch_ / "moved-away");
    }
}

TEST_F(HomeTrashEmptying, CanReplacedSinceItWasFoundIsLeftAlone) {
    can_.TrashFile("old");
    std::vector<trash::Can> cans = HomeCans();
    // The old can is moved, not deleted, so its inode stays in use and the replacement at the same
    // path is sure to have another.
    ASSERT_EQ(rename(can_.path.c_str(), (scratch_ / "data/Trash.moved").c_str()), 0);
    TestCan replacement(can_.path);
    replacement.TrashFile("not-yet-seen");

    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 0u);
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.firstFailedPath, can_.path);
    EXPECT_EQ(ListNames(replacement.files()), Names{"not-yet-seen"});
}

// The second listing of the same can neither counts its entries again nor fails because they are
// already gone.
TEST_F(HomeTrashEmptying, ACanListedTwiceIsEmptiedOnce) {
    can_.TrashFile("a");
    can_.TrashFile("b");
    std::vector<trash::Can> cans = HomeCans();
    cans.push_back(cans.front());

    trash::Report report = trash::EmptyCans(cans, nullptr);

    EXPECT_EQ(report.removedEntries, 2u);
    EXPECT_EQ(report.failedEntries, 0u);
    EXPECT_EQ(ListNames(can_.files()), Names{});
}

TEST_F(HomeTrashEmptying, EmptyCanReportsNothingAndStillEndsProgress) {
    trash::Report report = EmptyHomeTrash();
    EXPECT_EQ(report.removedEntries, 0u);
    EXPECT_EQ(report.failedEntries, 0u);
    // With nothing to remove, the can still ends up with its two folders alone, and no private
    // folder is left beside them.
    EXPECT_EQ(ListNames(can_.path), (Names{"files", "info"}));
}

}  // namespace
}  // namespace trash_test
