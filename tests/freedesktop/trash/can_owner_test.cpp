// A can is emptied only when it is the caller's: a root process with someone else's $HOME (as after sudo -E)
// leaves that user's home trash alone and says so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "tests/freedesktop/trash/home_trash_fixture.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

class CanOwnerTest : public HomeTrashTest {};

TEST_F(CanOwnerTest, AHomeTrashOrFolderOfAnotherUserIsLeftAloneAndReported) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a can to another user needs root";
    struct Case {
        const char* what;
        std::string chownArguments;  // relative to the can
    };
    const Case cases[] = {
        {"the whole can", "-R 1000:1000 ."},
        {"files/ only", "1000:1000 files"},
        {"info/ only", "1000:1000 info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        can_.TrashFile("letter");
        int status = -1;
        RunCommand("cd '" + can_.path + "' && chown " + c.chownArguments, &status);
        ASSERT_EQ(status, 0);

        trash::Report report = trash::EmptyCans(HomeCans(), nullptr);

        EXPECT_EQ(report.removedEntries, 0u);
        EXPECT_EQ(report.failedEntries, 1u);
        EXPECT_EQ(report.firstFailedPath, can_.path);
        EXPECT_EQ(ListNames(can_.files()), Names{"letter"});
        EXPECT_EQ(ListNames(can_.info()), Names{"letter.trashinfo"});
        RunCommand("chown -R 0:0 '" + can_.path + "'", &status);
    }
}

}  // namespace
}  // namespace trash_test
