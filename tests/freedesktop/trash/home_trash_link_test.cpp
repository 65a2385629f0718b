// A home trash that is a symlink the user made (~/.local/share/Trash -> /data/Trash, to keep the Trash on a
// bigger disk): it is emptied where it leads, through the program's workers, and nothing inside it is followed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

// Leaves data/Trash unmade, so each test puts its own link there. The file outside/dir/precious is
// the bait: links in the tests lead to its directory, and it disappears if one of them is followed
// while emptying.
class HomeTrashLink : public ::testing::Test {
protected:
    HomeTrashLink() {
        MakeDirs(scratch_ / "home");
        MakeDirs(scratch_ / "data");
        MakeDirs(scratch_ / "config");
        MakeDirs(scratch_ / "outside/dir");
        WriteFile(scratch_ / "outside/dir/precious", "keep");
        WriteFile(scratch_ / "mountinfo", "");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.xdgConfigHome = scratch_ / "config";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
    }

    ScratchDir scratch_;
    trash::Environment env_;
};

TEST_F(HomeTrashLink, IsEmptiedWhereItLeadsAndNothingInsideIsFollowed) {
    const TestCan bigDisk(scratch_ / "big-disk/Trash");
    // A relative target is resolved from the link's own directory, data/, so this leads to
    // big-disk/Trash in the scratch directory.
    MakeSymlink("../big-disk/Trash", scratch_ / "data/Trash");
    bigDisk.TrashFile("letter");
    MakeDirs(bigDisk.files("folder/inner"));
    WriteFile(bigDisk.files("folder/inner/leaf"));
    // The same outside directory is linked at two depths: here inside a trashed folder, met while
    // descending, and below as a trashed entry of its own.
    MakeSymlink(scratch_ / "outside/dir", bigDisk.files("folder/out"));
    bigDisk.WriteInfo("folder");
    MakeSymlink(scratch_ / "outside/dir", bigDisk.files("link-out"));
    bigDisk.WriteInfo("link-out");
    WriteFile(scratch_ / "config/trashrc", "[Status]\nEmpty=false\n");

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    // Fatal, because cans[0] is read next.
    ASSERT_EQ(cans.size(), 1u);
    EXPECT_EQ(cans[0].path, bigDisk.path);  // named by where it is
    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

    // Entries are counted, not files: letter, folder and link-out make 3, and folder's inner, leaf
    // and out add nothing.
    EXPECT_EQ(report.removedEntries, 3u);
    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(report.notExamined, Paths{});
    EXPECT_EQ(ListNames(bigDisk.files()), Names{});
    EXPECT_EQ(ListNames(bigDisk.info()), Names{});
    EXPECT_TRUE(Exists(scratch_ / "data/Trash"));  // the link is the user's, not the Trash's
    EXPECT_EQ(ListNames(scratch_ / "outside/dir"), Names{"precious"});
    // Turns to true only because the run left no failure; the file said false before it.
    EXPECT_EQ(ReadFile(scratch_ / "config/trashrc"), "[Status]\nEmpty=true\n");
}

TEST_F(HomeTrashLink, ShapesThatAreNoTrashOrCannotBeReached) {
    struct Case {
        const char* what;
        std::function<void()> make;
        // Its size is also the expected failedEntries, since each unexamined place counts as one
        // failure.
        Paths named;  // the places that could not be examined
    };
    // A link to itself leads nowhere that could be named, so the link's own path is expected,
    // while the case after it is named by where its link leads.
    const std::string loop = scratch_ / "data/Trash";
    const Case cases[] = {
        {"a dangling link: nothing trashed there", [&] { MakeSymlink("../no-such-dir", scratch_ / "data/Trash"); }, {}},
        {"a link that leads to itself", [&] { MakeSymlink("Trash", scratch_ / "data/Trash"); }, {loop}},
        {"a can whose files/ is a symlink out of it",
         [&] {
             MakeDirs(scratch_ / "big-disk/Trash/info");
             // Resolved from big-disk/Trash, two levels up is the scratch directory, so files/ is
             // really outside/dir.
             MakeSymlink("../../outside/dir", scratch_ / "big-disk/Trash/files");
             MakeSymlink("../big-disk/Trash", scratch_ / "data/Trash");
         },
         {scratch_ / "big-disk/Trash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case made, or MakeSymlink would find data/Trash taken. unlink
        // removes the link and not its target; on the first pass there is none, and its result is
        // ignored.
        RemoveTree(scratch_ / "big-disk");
        unlink((scratch_ / "data/Trash").c_str());
        ASSERT_NO_FATAL_FAILURE(c.make());

        trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);

        EXPECT_EQ(report.notExamined, c.named);
        EXPECT_EQ(report.failedEntries, c.named.size());
        EXPECT_EQ(report.removedEntries, 0u);
        EXPECT_EQ(ListNames(scratch_ / "outside/dir"), Names{"precious"});
    }
}

}  // namespace
}  // namespace trash_test
