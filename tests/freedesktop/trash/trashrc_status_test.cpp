// The Trash state file of KDE's file managers: set to empty when, and only when, an emptying left nothing.

#include "platform/freedesktop/trash/trashrc_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/freedesktop/trash/test_seams.h"
#include "tests/freedesktop/trash/home_trash_fixture.h"

namespace trash_test {
namespace {

// Uses lstat(), so a symlink is described itself and not its target. After a failure the zeroed
// struct is returned, so a caller compares known values.
struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(TrashrcStatus, OnlyTheEmptyKeyOfTheStatusGroupChanges) {
    ScratchDir scratch;
    const std::string path = scratch / "trashrc";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // Besides the value, the cases fix the layout: a key found later in its group moves up under
    // the header and loses its spaces, a new group is set off by a blank line unless the file was
    // empty, and the Empty key of [Other] stays false.
    const Case cases[] = {
        {"the key says full", "[General]\nfoo=1\n\n[Status]\nEmpty=false\nother=2\n[Other]\nEmpty=false\n",
         "[General]\nfoo=1\n\n[Status]\nEmpty=true\nother=2\n[Other]\nEmpty=false\n"},
        {"the key comes later in its group", "[Status]\nother=2\nEmpty = false\n", "[Status]\nEmpty=true\nother=2\n"},
        {"no such group yet", "[General]\nfoo=1\n", "[General]\nfoo=1\n\n[Status]\nEmpty=true\n"},
        {"an empty file", "", "[Status]\nEmpty=true\n"},
        {"already empty", "[Status]\nEmpty=true\n", "[Status]\nEmpty=true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.before);
        // WriteFile() creates files with at most 0644, so finding 0640 afterwards shows that the
        // file's own mode was kept and not a default.
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        EXPECT_TRUE(trash::MarkTrashEmpty(path));
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(StatusOf(path).st_mode & 07777, 0640u);
        EXPECT_EQ(ListNames(scratch.path()), std::vector<std::string>{"trashrc"});  // no temporary file left
    }

    // A symlink in its place is not followed, and no file is made where there is none.
    WriteFile(scratch / "elsewhere", "[Status]\nEmpty=false\n");
    // MakeSymlink() fails on a name that is taken, so the file goes first. The relative target
    // resolves beside the link, so following it would reach "elsewhere" and change its text.
    ASSERT_EQ(unlink(path.c_str()), 0);
    MakeSymlink("elsewhere", path);
    EXPECT_FALSE(trash::MarkTrashEmpty(path));
    EXPECT_EQ(ReadFile(scratch / "elsewhere"), "[Status]\nEmpty=false\n");
    EXPECT_FALSE(trash::MarkTrashEmpty(scratch / "none"));
    EXPECT_FALSE(Exists(scratch / "none"));
}

TEST(TrashrcStatus, AnotherUsersFileIsLeftAsItIs) {
    // As root with another user's $HOME (sudo -E): a rewrite would hand that user's file to root.
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user's can only be made by root";
    ScratchDir scratch;
    const std::string path = scratch / "trashrc";
    const std::string text = "[Status]\nEmpty=false\n";
    WriteFile(path, text);
    // chown() takes any number, so no such account has to exist; it only has to differ from root's
    // 0.
    const uid_t someoneElse = 54321;
    ASSERT_EQ(chown(path.c_str(), someoneElse, someoneElse), 0);

    EXPECT_FALSE(trash::MarkTrashEmpty(path));
    EXPECT_EQ(ReadFile(path), text);
    // A file replaced by root could hold the same text and still have changed hands, so the owner
    // is checked apart from the content.
    EXPECT_EQ(StatusOf(path).st_uid, someoneElse);
    EXPECT_EQ(ListNames(scratch.path()), std::vector<std::string>{"trashrc"});
}

time_t LongAgo() { return 1; }  // a click before anything in the can was trashed

// Uses the worker program whose path the build defines, and a config folder inside the scratch
// directory, so the state file at stake is the test's own and not the user's.
class TrashrcAfterEmptying : public HomeTrashTest {
protected:
    TrashrcAfterEmptying() {
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
        env_.xdgConfigHome = scratch_ / "config";
        MakeDirs(env_.xdgConfigHome);
    }
};

TEST_F(TrashrcAfterEmptying, SaysEmptyOnlyWhenEveryCanWasEmptiedAndNothingStayed) {
    const std::string trashrc = scratch_ / "config/trashrc";
    const std::string full = "[Status]\nEmpty=false\n";
    struct Case {
        const char* what;
        bool clickBeforeTheItems;  // then the items stay, as trashed after it
        const char* rootPath;
        bool fileThere;
        std::string after;  // "" for no file
    };
    // The cases keep only a raw pointer into this string, so it must live as long as they do.
    const std::string root = scratch_ / "home";
    const Case cases[] = {
        {"everything went", false, nullptr, true, "[Status]\nEmpty=true\n"},
        {"items trashed after the click stayed", true, nullptr, true, full},
        {"only one volume was emptied", false, root.c_str(), true, full},
        {"no file manager keeps the file", false, nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round sets up its own item and state file. The letter that stayed in the second
        // case is simply written over in the third.
        can_.TrashFile("letter");
        unlink(trashrc.c_str());
        if (c.fileThere) WriteFile(trashrc, full);
        // With the clock at 1 second after the epoch, the letter is newer than the click and
        // stays. The hook is global, so it is cleared right after the emptying, or it would carry
        // over into later tests.
        trash::hooks::now = c.clickBeforeTheItems ? &LongAgo : nullptr;
        trash::EmptyAllCans(env_, c.rootPath, nullptr);
        trash::hooks::now = nullptr;

        // A missing file reads as "", which is how the last case shows that none was created.
        EXPECT_EQ(Exists(trashrc) ? ReadFile(trashrc) : "", c.after);
        // The letter goes in every case but the second. When only one volume is emptied it goes
        // too, yet the state file must still say full.
        EXPECT_EQ(ListNames(can_.files()).empty(), !c.clickBeforeTheItems);
    }
}

}  // namespace
}  // namespace trash_test
