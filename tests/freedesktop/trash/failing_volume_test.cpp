// A volume that answers, but fails every lookup in its top directory (EIO, as a failing disk does): its cans
// could not be looked for, so it is a failure named, never a volume with nothing in it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/silent_fuse.h"
#include "tests/freedesktop/trash/volume_test.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;
using Paths = std::vector<std::string>;

TEST_F(VolumeTest, AVolumeWhoseLookupsFailIsAFailureNamedAndTheOthersAreEmptied) {
    SilentFuse failing(EIO);
    MakeDirs(scratch_ / "failing");
    if (std::string why = failing.Mount(scratch_ / "failing"); !why.empty()) GTEST_SKIP() << why;
    const TestCan home(scratch_ / "data/Trash");
    home.TrashFile("letter");
    MakeDirs(scratch_ / "config");
    WriteFile(scratch_ / "config/trashrc", "[Status]\nEmpty=false\n");
    env_.xdgConfigHome = scratch_ / "config";
    env_.workerPath = PURGO_TEST_TRASH_WORKER;
    WriteScratchMountInfo();

    trash::Report report = trash::EmptyAllCans(env_, nullptr, nullptr);
    failing.Release();

    EXPECT_EQ(report.notExamined, Paths{scratch_ / "failing"});
    EXPECT_EQ(report.failedEntries, 1u);
    EXPECT_EQ(report.removedEntries, 1u);
    EXPECT_EQ(ListNames(home.files()), Names{});
    EXPECT_EQ(ReadFile(scratch_ / "config/trashrc"), "[Status]\nEmpty=false\n");
}

}  // namespace
}  // namespace trash_test
