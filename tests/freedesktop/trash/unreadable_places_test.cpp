// Places whose Trash cannot be looked at, through the program's worker processes: only a place that does not
// exist means there is nothing to empty; any other error is a failure named by its place.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {
namespace {

using Paths = std::vector<std::string>;

class UnreadablePlaces : public ::testing::Test {
protected:
    UnreadablePlaces() {
        MakeDirs(scratch_ / "home");
        MakeSymlink("loop", scratch_ / "loop");  // every path through it fails with ELOOP, even for root
        WriteFile(scratch_ / "mountinfo", "");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.workerPath = PURGO_TEST_TRASH_WORKER;
    }

    // A mount table with one volume mounted at the path (its device need not exist: it is never reached).
    void MountTableWithVolumeAt(const std::string& mountPoint) {
        WriteFile(env_.mountInfoPath, "4242 1 0:4242 / " + mountPoint + " rw,relatime - tmpfs scratch rw\n");
    }

    ScratchDir scratch_;
    trash::Environment env_;
};

TEST_F(UnreadablePlaces, APlaceThatCannotBeReadIsAFailureNamedAndOneThatDoesNotExistIsNothingToDo) {
    TestCan(scratch_ / "data/Trash").TrashFile("kept-apart");  // a reachable home trash, emptied alongside
    struct Case {
        const char* what;
        std::string xdgDataHome;  // "" keeps the reachable one
        std::string volumeAt;     // "" for no volume
        std::string rootPath;     // "" for all places
        Paths named;              // the places that could not be examined
    };
    const Case cases[] = {
        {"home trash behind a symlink loop", scratch_ / "loop", "", "", {scratch_ / "loop/Trash"}},
        {"volume root behind a symlink loop", "", scratch_ / "loop", "", {scratch_ / "loop"}},
        {"root path behind a symlink loop", "", "", scratch_ / "loop/dir", {scratch_ / "loop/dir"}},
        {"no home trash at all", scratch_ / "nowhere", "", "", {}},
        {"a volume unmounted since the table was read", "", scratch_ / "gone", "", {}},
        {"a root path that does not exist", "", "", scratch_ / "no/such/dir", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_.xdgDataHome = c.xdgDataHome.empty() ? scratch_ / "data" : c.xdgDataHome;
        WriteFile(env_.mountInfoPath, "");
        if (!c.volumeAt.empty()) MountTableWithVolumeAt(c.volumeAt);

        trash::Report report = trash::EmptyAllCans(env_, c.rootPath.empty() ? nullptr : c.rootPath.c_str(), nullptr);

        EXPECT_EQ(report.notExamined, c.named);
        EXPECT_EQ(report.failedEntries, c.named.size());
        TestCan(scratch_ / "data/Trash").TrashFile("kept-apart");
    }
}

}  // namespace
}  // namespace trash_test
