// A can with a great many items directly in files/: they are taken as files/ lists them, in bounded batches, so
// the memory an emptying needs does not grow with them; each batch goes in inode order; and an item's .trashinfo
// is looked at only when one may have come after the click.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "tests/freedesktop/trash/emptying_faults.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

constexpr int kItems = 150000;  // the listing alone took 110 bytes an item, 16 MB here, before anything went

struct Watch {
    ino_t files = 0;
    std::vector<ino_t> order;  // inodes of the items unlinked in files/, in the order of the calls
    std::atomic<size_t> stats{0};
    size_t baseline = 0;
    size_t peak = 0;
    unsigned calls = 0;
} gWatch;

size_t AllocatedBytes() {
#ifdef PURGO_HAVE_ALLOCATOR_STATS
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

int WatchUnlink(int directoryFd, const char* name) {
    struct stat status;
    if (fstat(directoryFd, &status) == 0 && status.st_ino == gWatch.files &&
        fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        gWatch.order.push_back(status.st_ino);
    }
    if (++gWatch.calls % 512 == 0) gWatch.peak = std::max(gWatch.peak, AllocatedBytes());
    return 0;
}

void CountStats(trash::hooks::Call call) {
    if (call != trash::hooks::Call::Stat) return;
    ++gWatch.stats;
    gWatch.peak = std::max(gWatch.peak, AllocatedBytes());  // the orphan's age is looked at once the can is listed
}

std::string MemoryBacked() { return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp"; }

class WideCanOnTmpfs : public HomeTrashTest {
protected:
    WideCanOnTmpfs() : HomeTrashTest(MemoryBacked()) {}
};

TEST_F(WideCanOnTmpfs, ItemsGoInBoundedBatchesInInodeOrderWithoutAStatEach) {
    // Fast to make: empty files and small .trashinfo files, with descriptors only.
    const int filesFd = open(can_.files().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int infoFd = open(can_.info().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(filesFd, 0);
    ASSERT_GE(infoFd, 0);
    const std::string info = "[Trash Info]\nPath=/home/user/x\nDeletionDate=2024-01-02T03:04:05\n";
    for (int i = 0; i < kItems; ++i) {
        const std::string name = "item-" + std::to_string(i);
        ASSERT_EQ(mknodat(filesFd, name.c_str(), S_IFREG | 0644, 0), 0);
        const int fd = openat(infoFd, (name + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, info.data(), info.size()), static_cast<ssize_t>(info.size()));
        close(fd);
    }
    can_.WriteInfo("orphan");  // long abandoned by the clock below: it goes, once its age is looked at
    struct stat status;
    ASSERT_EQ(fstat(filesFd, &status), 0);
    close(filesFd);
    close(infoFd);
    gWatch.files = status.st_ino;
    gWatch.order.clear();
    gWatch.order.reserve(kItems);
    gWatch.stats = 0;

    // One processor, so one removal thread, whose calls come in the order it makes them.
    PinnedToOneProcessor one;
    ASSERT_TRUE(one.pinned());
    trash::Report report;
    {
        // The click an hour from now: every .trashinfo is older, so none needs its age looked at.
        HookGuard<trash::hooks::Now> clock(trash::hooks::now, &AnHourAhead);
        HookGuard<trash::hooks::Now> volumeClock(trash::hooks::volumeNow, &AnHourAhead);
        HookGuard<trash::hooks::FailCall> unlinks(trash::hooks::failCall, &WatchUnlink);
        HookGuard<trash::hooks::BeforeCall> stats(trash::hooks::beforeCall, &CountStats);
        gWatch.baseline = AllocatedBytes();
        gWatch.peak = gWatch.baseline;
        report = EmptyHomeTrash();
    }

    EXPECT_EQ(report.removedEntries, static_cast<uint64_t>(kItems) + 1);
    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(ListNames(can_.files()), Names{});
    EXPECT_EQ(ListNames(can_.info()), Names{});
    EXPECT_LT(gWatch.stats.load(), 100u) << "a stat for each item";
    // tmpfs lists newest first, the reverse of its inode order: each batch of 32,768 comes back in order.
    ASSERT_EQ(gWatch.order.size(), static_cast<size_t>(kItems));
    size_t descents = 0;
    for (size_t i = 1; i < gWatch.order.size(); ++i) descents += gWatch.order[i] < gWatch.order[i - 1];
    EXPECT_LE(descents, static_cast<size_t>(kItems / 32768)) << "only where a batch begins";
#ifdef PURGO_HAVE_ALLOCATOR_STATS
    EXPECT_LT(gWatch.peak - gWatch.baseline, size_t{8} << 20) << "bytes allocated at the most";
#endif
}

// ---- the ages are skipped only when no .trashinfo can be newer than the click: a trashing during the listing of
// files/ (the item listed, its .trashinfo written after the click) is looked at, and stays

struct ArrivingDuringTheListing {
    std::string can;
    ino_t files = 0;
    bool arrived = false;
    time_t click = 0;
} gDuring;

long ItemArrivesWhileFilesIsListed(int fd, void* buffer, size_t size) {
    struct stat status;
    if (!gDuring.arrived && fstat(fd, &status) == 0 && status.st_ino == gDuring.files) {
        gDuring.arrived = true;  // before the first read of files/ returns: it is listed
        TestCan(gDuring.can).WriteInfo("during");
        WriteFile(gDuring.can + "/during-staged");
        EXPECT_EQ(rename((gDuring.can + "/during-staged").c_str(), (gDuring.can + "/files/during").c_str()), 0);
    }
    return RealGetdents(fd, buffer, size);
}

time_t TheClick() { return gDuring.click; }

TEST_F(WideCanOnTmpfs, AnItemTrashedAfterTheClickWhileFilesIsListedStays) {
    can_.TrashFile("before");
    struct stat info;
    ASSERT_EQ(stat(can_.info().c_str(), &info), 0);
    gDuring = ArrivingDuringTheListing{can_.path, 0, false, info.st_ctime};  // the click: when info/ last changed
    struct stat files;
    ASSERT_EQ(stat(can_.files().c_str(), &files), 0);
    gDuring.files = files.st_ino;
    while (time(nullptr) <= gDuring.click) usleep(20000);  // the trashing comes a second after the click
    trash::Report report;
    {
        HookGuard<trash::hooks::Now> clock(trash::hooks::now, &TheClick);
        HookGuard<trash::hooks::Now> volumeClock(trash::hooks::volumeNow, &TheClick);
        HookGuard<trash::hooks::ReadDirectory> tool(trash::hooks::readDirectory, &ItemArrivesWhileFilesIsListed);
        report = trash::EmptyCans(HomeCans(), nullptr);
    }
    ASSERT_TRUE(gDuring.arrived);
    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(report.newerEntries, 1u);
    EXPECT_EQ(ListNames(can_.files()), Names{"during"});
    EXPECT_EQ(ListNames(can_.info()), Names{"during.trashinfo"});
}

}  // namespace
}  // namespace trash_test
