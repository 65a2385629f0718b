// The descriptor-window walk of TreeRemover, driven directly with a tiny window so that climbing back
// up through ".." happens after a few levels.

#include "platform/freedesktop/trash/tree_remover.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/freedesktop/trash/test_seams.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

class TreeRemoverTest : public ::testing::Test {
protected:
    TreeRemoverTest() {
        MakeDirs(scratch_ / "parent");
        parentFd_ = open((scratch_ / "parent").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(parentFd_, 0);
        EXPECT_TRUE(trash::IdentifyOpenFile(parentFd_, &volume_));
    }
    ~TreeRemoverTest() override {
        trash::hooks::beforeOpenDirectory = nullptr;
        close(parentFd_);
    }

    ScratchDir scratch_;
    int parentFd_ = -1;
    trash::FileIdentity volume_;
};

TEST_F(TreeRemoverTest, ClimbsBackThroughEvictedAncestorsAndSkipsWhatFailedBefore) {
    // A chain five levels deep with files at every level and a second branch at the top: with a window of
    // two, every ancestor is closed and reopened at least once.
    std::string path = scratch_ / "parent/item";
    for (const char* level : {"", "/a", "/a/b", "/a/b/c", "/a/b/c/d"}) {
        MakeDirs(path + level);
        WriteFile(path + level + "/file");
    }
    MakeDirs(path + "/z/y");
    WriteFile(path + "/z/y/file");

    trash::TreeRemover remover(2);
    std::string failed;
    EXPECT_TRUE(remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed));
    EXPECT_EQ(failed, "");
    EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
}

TEST_F(TreeRemoverTest, OutOfDescriptorsItHoldsFewerDirectoriesAndGoesOn) {
    std::string path = scratch_ / "parent/item";
    for (int level = 0; level < 30; ++level) path += "/d";
    MakeDirs(path);
    WriteFile(path + "/leaf");
    const rlim_t inUse = ListNames("/proc/self/fd").size();
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = inUse + 8;  // far fewer than the window the remover is given

    trash::TreeRemover remover(48);
    std::string failed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool removed = remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(removed);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
}

// Out of descriptors at the item's own open, with nothing of its own to give back: the other removal threads and the
// rest of the process give theirs back within moments, and a short wait lets the item go.
std::atomic<int> gBusyOpens{0};
std::atomic<int> gBusyError{0};

int OutOfDescriptorsForAMoment(int, const char* name) {
    if (std::strcmp(name, "item") != 0 || gBusyOpens.load() <= 0) return 0;
    --gBusyOpens;
    return gBusyError.load();
}

TEST_F(TreeRemoverTest, OutOfDescriptorsAtTheItemsOwnOpenItWaitsBrieflyAndTriesAgain) {
    for (int error : {EMFILE, ENFILE}) {
        SCOPED_TRACE(std::strerror(error));
        MakeDirs(scratch_ / "parent/item/sub");
        WriteFile(scratch_ / "parent/item/sub/file");
        gBusyOpens = 3;
        gBusyError = error;
        trash::hooks::failCall = &OutOfDescriptorsForAMoment;
        trash::TreeRemover remover;
        std::string failed;
        const bool removed = remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed);
        trash::hooks::failCall = nullptr;

        EXPECT_EQ(gBusyOpens.load(), 0);
        EXPECT_TRUE(removed) << failed;
        EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
    }
}

// After "b" has been closed to stay in the window, "c" is moved out from under it. Climbing up from "c"
// must notice that ".." is no longer "b" and stop, rather than carry on deleting in the new place.
std::string gOutside;

void MoveDeepDirectoryOut(int parentFd, const char* name) {
    if (std::strcmp(name, "d") != 0) return;
    // parentFd is "c"; move it (with "d" inside) into the outside directory.
    int up = openat(parentFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(up, 0);
    ASSERT_EQ(renameat(up, "c", AT_FDCWD, (gOutside + "/c").c_str()), 0) << std::strerror(errno);
    close(up);
}

TEST_F(TreeRemoverTest, StopsWhenAReopenedAncestorIsNotTheDirectoryLeft) {
    std::string path = scratch_ / "parent/item";
    MakeDirs(path + "/a/b/c/d");
    WriteFile(path + "/a/b/c/d/file");
    MakeDirs(scratch_ / "outside");
    WriteFile(scratch_ / "outside/precious", "keep");
    gOutside = scratch_ / "outside";

    trash::hooks::beforeOpenDirectory = &MoveDeepDirectoryOut;
    trash::TreeRemover remover(2);
    std::string failed;
    EXPECT_FALSE(remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed));
    trash::hooks::beforeOpenDirectory = nullptr;

    EXPECT_EQ(failed, "item/a/b/c");
    EXPECT_EQ(ReadFile(scratch_ / "outside/precious"), "keep");
    EXPECT_EQ(ListNames(scratch_ / "outside"), (Names{"c", "precious"}));  // "c" itself not removed there
    EXPECT_EQ(ListNames(path + "/a/b"), Names{});                          // the walk stopped, b stays
}

TEST_F(TreeRemoverTest, NonDirectoryTypesGoWithoutBeingOpenedAndUnknownTypesAreWorkedOut) {
    MakeDirs(scratch_ / "parent/dir-said-unknown/sub");
    WriteFile(scratch_ / "parent/file-said-unknown");
    WriteFile(scratch_ / "parent/file-said-dir");

    trash::TreeRemover remover;
    std::string failed;
    EXPECT_TRUE(remover.Remove(parentFd_, "dir-said-unknown", DT_UNKNOWN, volume_, &failed));
    EXPECT_TRUE(remover.Remove(parentFd_, "file-said-unknown", DT_UNKNOWN, volume_, &failed));
    EXPECT_TRUE(remover.Remove(parentFd_, "file-said-dir", DT_DIR, volume_, &failed));
    EXPECT_TRUE(remover.Remove(parentFd_, "already-gone", DT_REG, volume_, &failed));
    EXPECT_EQ(failed, "");
    EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
}

// Idle workers take batches of file names from the owner; a name a helper cannot unlink goes back to the
// owner, which reports it, while everything else in the directory goes.
TEST_F(TreeRemoverTest, HelpersUnlinkFilesOfABigDirectoryAndHandBackWhatFails) {
    std::string item = scratch_ / "parent/item";
    MakeDirs(item + "/sub");
    for (int i = 0; i < 3000; ++i) WriteFile(item + "/f" + std::to_string(i));
    for (int i = 0; i < 600; ++i) WriteFile(item + "/sub/g" + std::to_string(i));
    WriteFile(item + "/stuck");
    bool immutable = SetImmutable(item + "/stuck", true);

    trash::UnlinkSharing sharing(2);
    std::thread helper([&sharing] { sharing.HelpUntilOwnersFinish(); });
    while (!sharing.HelpWanted()) std::this_thread::yield();  // the helper is idle and waiting
    trash::TreeRemover remover(trash::TreeRemover::kDefaultOpenDirectoryLimit, &sharing);
    std::string failed;
    bool removed = remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed);
    sharing.HelpUntilOwnersFinish();
    helper.join();

    if (immutable) {
        SetImmutable(item + "/stuck", false);
        EXPECT_FALSE(removed);
        EXPECT_EQ(failed, "item/stuck");
        EXPECT_EQ(ListNames(item), Names{"stuck"});
    } else {
        EXPECT_TRUE(removed) << failed;  // without the immutable flag only the sharing itself is checked
        EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
    }
}

// ---- the files of a directory go in inode order, a bounded batch at a time

struct UnlinkOrder {
    ino_t directory = 0;
    std::vector<ino_t> inodes;  // of each file unlinked in that directory, in the order of the calls
} gOrder;

int RecordUnlinkOrder(int directoryFd, const char* name) {
    struct stat status;
    if (fstat(directoryFd, &status) == 0 && status.st_ino == gOrder.directory &&
        fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
        gOrder.inodes.push_back(status.st_ino);
    }
    return 0;
}

// Makes a directory of that many empty files on tmpfs, which numbers inodes as they are made and lists a directory
// newest first (the listing order is the reverse of the inode order), and removes it; the inodes of the files in the
// order they were unlinked, and the order the directory listed them in.
void RemoveAndRecordOrder(int files, std::vector<ino_t>* unlinked, std::vector<ino_t>* listed) {
    ScratchDir scratch("/dev/shm");
    const std::string item = scratch / "item";
    MakeDirs(item);
    for (int i = 0; i < files; ++i) {
        int fd = open((item + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    DIR* listing = opendir(item.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') listed->push_back(entry->d_ino);
    closedir(listing);
    struct stat status;
    ASSERT_EQ(stat(item.c_str(), &status), 0);
    gOrder = UnlinkOrder{status.st_ino, {}};
    int parentFd = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parentFd, 0);
    trash::FileIdentity volume;
    ASSERT_TRUE(trash::IdentifyOpenFile(parentFd, &volume));

    trash::hooks::failCall = &RecordUnlinkOrder;
    trash::TreeRemover remover;
    std::string failed;
    const bool removed = remover.Remove(parentFd, "item", DT_DIR, volume, &failed);
    trash::hooks::failCall = nullptr;
    close(parentFd);

    EXPECT_TRUE(removed) << failed;
    EXPECT_FALSE(Exists(item));
    *unlinked = std::move(gOrder.inodes);
}

TEST(TreeRemoverOrder, RemovesTheFilesOfADirectoryInInodeOrderInBoundedBatches) {
    constexpr int kFiles = 40000;  // more files than one batch holds
    std::vector<ino_t> unlinked, listed;
    RemoveAndRecordOrder(kFiles, &unlinked, &listed);
    ASSERT_EQ(unlinked.size(), static_cast<size_t>(kFiles));
    size_t descents = 0;  // places where the order goes back: only where a new batch starts
    for (size_t i = 1; i < unlinked.size(); ++i) descents += unlinked[i] < unlinked[i - 1];
    EXPECT_LE(descents, 1u) << "two batches at most, each in inode order";
}

TEST(TreeRemoverOrder, RemovesTheFilesOfASmallDirectoryInTheOrderItListsThem) {
    constexpr int kFiles = 1000;  // one batch, too small to be worth sorting
    std::vector<ino_t> unlinked, listed;
    RemoveAndRecordOrder(kFiles, &unlinked, &listed);
    ASSERT_EQ(listed.size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(unlinked, listed);
}

// ---- a file of the batch that is a directory by the time it is unlinked is walked into, not left

struct Swap {
    std::string path;  // of the file replaced by a directory at its unlink
    bool done = false;
} gSwap;

int FileBecomesADirectory(int directoryFd, const char* name) {
    if (!gSwap.done && std::strcmp(name, "m") == 0) {
        gSwap.done = true;
        EXPECT_EQ(unlinkat(directoryFd, name, 0), 0);
        EXPECT_EQ(mkdirat(directoryFd, name, 0755), 0);
        WriteFile(gSwap.path + "/inside");
    }
    return 0;
}

TEST_F(TreeRemoverTest, AFileThatBecameADirectoryBeforeItsUnlinkIsWalkedInto) {
    const std::string item = scratch_ / "parent/item";
    MakeDirs(item);
    for (const char* name : {"a", "m", "z"}) WriteFile(item + "/" + name);
    gSwap = Swap{item + "/m", false};

    trash::hooks::failCall = &FileBecomesADirectory;
    trash::TreeRemover remover;
    std::string failed;
    const bool removed = remover.Remove(parentFd_, "item", DT_DIR, volume_, &failed);
    trash::hooks::failCall = nullptr;

    EXPECT_TRUE(gSwap.done);
    EXPECT_TRUE(removed) << failed;
    EXPECT_EQ(ListNames(scratch_ / "parent"), Names{});
}

}  // namespace
}  // namespace trash_test
