// An item restored while the Trash is emptied, as a file manager restores it (the item moved out of files/, then
// its .trashinfo removed) by mv and by gio (gvfs's own restore, on a private session bus): either the restore comes
// first and the item is left whole at its new place, never counted as removed, or the emptying does and the restore
// finds nothing to move. The restore is staged through the engine's seams at the moment under test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "tests/freedesktop/trash/emptying_faults.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

constexpr int kFolders = 5;
constexpr int kFilesEach = 40;

struct Restore {
    std::string command;  // moves files/big to its original place and removes its .trashinfo; status 0 when it did
    std::atomic<bool> due{false};
    std::atomic<bool> ran{false};
    std::atomic<int> status{-1};
    ino_t infoFolder = 0;  // the restore before the take runs once info/ is listed to its end
};
Restore gRestore;

void RestoreNow() {
    if (!gRestore.due.exchange(false)) return;
    int status = -1;
    const std::string output = RunCommand(gRestore.command + " 2>&1", &status);
    gRestore.status = status;
    gRestore.ran = true;
    if (status != 0) std::fprintf(stderr, "the restore did not happen: %s\n", output.c_str());
}

// Mid-walk: before the first folder inside the item is opened, when nothing in it is deleted yet.
void RestoreBeforeTheFirstFolderInside(int, const char* name) {
    if (std::strncmp(name, "folder-", 7) == 0) RestoreNow();
}

// Before the item is taken: once the can's listings are done.
long RestoreAfterTheListings(int fd, void* buffer, size_t size) {
    const long got = RealGetdents(fd, buffer, size);
    struct stat status;
    if (got == 0 && fstat(fd, &status) == 0 && status.st_ino == gRestore.infoFolder) RestoreNow();
    return got;
}

size_t CountFiles(const std::string& path) {
    int status = 0;
    return std::stoul(RunCommand("find '" + path + "' -type f 2>/dev/null | wc -l", &status));
}

class RestoredItems : public EmptyingFaults {
protected:
    void SetUp() override {
        for (const char* tool : {"gio", "dbus-run-session", "/usr/libexec/gvfsd"}) {
            int status = 0;
            RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
            ASSERT_EQ(status, 0) << tool
                                 << " is missing: tools/setup installs gvfs-daemons, libglib2.0-bin and dbus-daemon";
        }
        MakeDirs(scratch_ / "home/Documents");
        MakeDirs(scratch_ / "run", 0700);
    }

    // A trashed folder of folders of files, with a .trashinfo that gives its original place.
    void TrashBig() {
        for (int folder = 0; folder < kFolders; ++folder) {
            const std::string path = can_.files("big/folder-" + std::to_string(folder));
            MakeDirs(path);
            for (int file = 0; file < kFilesEach; ++file) WriteFile(path + "/file-" + std::to_string(file), "mine");
        }
        WriteFile(can_.info("big.trashinfo"),
                  "[Trash Info]\nPath=" + Original() + "\nDeletionDate=2024-01-02T03:04:05\n");
        can_.TrashFile("small");
    }

    std::string Original() const { return scratch_ / "home/Documents/big"; }

    std::string RestoreCommand(const std::string& tool) const {
        if (tool == "mv") {
            return "mv '" + can_.files("big") + "' '" + Original() + "' && rm '" + can_.info("big.trashinfo") + "'";
        }
        // gio asks gvfs's trash back end, started on a bus of its own with the scratch home; no FUSE mount.
        return "env -i PATH=/usr/bin:/bin HOME='" + env_.home + "' XDG_DATA_HOME='" + env_.xdgDataHome +
               "' XDG_RUNTIME_DIR='" + (scratch_ / "run") +
               "' GIO_USE_VOLUME_MONITOR=unix GVFS_DISABLE_FUSE=1 dbus-run-session -- gio trash --restore trash:///big";
    }
};

TEST_F(RestoredItems, EitherTheRestoreOrTheEmptyingWinsAndNothingIsDeletedOutsideTheCan) {
    struct Case {
        const char* what;
        const char* tool;
        bool midWalk;  // else just before the emptying takes the item
    };
    const Case cases[] = {
        {"mv, before the item is taken", "mv", false},
        {"mv, while the emptying is inside the item", "mv", true},
        {"gio, before the item is taken", "gio", false},
        {"gio, while the emptying is inside the item", "gio", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrashBig();
        gRestore.command = RestoreCommand(c.tool);
        gRestore.infoFolder = 0;
        struct stat info;
        ASSERT_EQ(stat(can_.info().c_str(), &info), 0);
        gRestore.infoFolder = info.st_ino;
        gRestore.ran = false;
        gRestore.due = true;

        trash::Report report;
        {
            HookGuard<trash::hooks::BeforeOpenDirectory> inside(
                trash::hooks::beforeOpenDirectory, c.midWalk ? &RestoreBeforeTheFirstFolderInside : nullptr);
            HookGuard<trash::hooks::ReadDirectory> before(trash::hooks::readDirectory,
                                                          c.midWalk ? nullptr : &RestoreAfterTheListings);
            report = EmptyHomeTrash();
        }

        ASSERT_TRUE(gRestore.ran) << "the restore was never staged";
        EXPECT_EQ(gRestore.status == 0, !c.midWalk) << "the restore comes first only before the item is taken";
        EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
        EXPECT_EQ(ListNames(can_.files()), Names{});
        EXPECT_EQ(ListNames(can_.info()), Names{});
        if (gRestore.status == 0) {
            // The restore came first: the item is whole where it was put back, and not counted as removed.
            EXPECT_EQ(CountFiles(Original()), static_cast<size_t>(kFolders * kFilesEach));
            EXPECT_EQ(report.removedEntries, 1u);  // "small"
            EXPECT_EQ(report.movedAwayEntries, 1u);
        } else {
            // The emptying came first: the restore found nothing to move.
            EXPECT_FALSE(Exists(Original()));
            EXPECT_EQ(report.removedEntries, 2u);
            EXPECT_EQ(report.movedAwayEntries, 0u);
        }
        EXPECT_EQ(ListNames(can_.path), (Names{"files", "info"}));  // the private folder goes once empty
        RemoveTree(Original());
    }
}

}  // namespace
}  // namespace trash_test
