// Which cans are found. Volumes here are scratch directories bound onto themselves (in the private mount
// namespace of this test binary) and named in a scratch mountinfo.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/volume_test.h"

namespace trash_test {
namespace {

class FindCansTest : public ::testing::Test {
protected:
    FindCansTest() {
        MakeDirs(scratch_ / "home");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.probeSeconds = 0.5;
        uidName_ = std::to_string(env_.uid);
    }

    // Declares the given scratch directories as mounted volumes of type fsType: each is bound onto itself (a
    // mount of its own, as the finder insists) and named by its real mount line with a root of its own, so each
    // line is a file system of its own as far as the table is concerned. Skips the test where nothing can be
    // mounted.
    void WriteMountInfo(const std::vector<std::string>& volumes, const std::string& fsType = "ext4") {
        std::string text;
        int id = 100;
        for (const std::string& volume : volumes) {
            std::vector<trash::MountEntry> mounts;
            trash::ReadMountInfo("/proc/self/mountinfo", &mounts);
            const trash::MountEntry* line = nullptr;
            for (const trash::MountEntry& mount : mounts) {
                if (mount.mountPoint == volume) line = &mount;  // the last one is the one seen there
            }
            if (line == nullptr) {
                ASSERT_EQ(mount(volume.c_str(), volume.c_str(), nullptr, MS_BIND, nullptr), 0) << volume;
                trash::ReadMountInfo("/proc/self/mountinfo", &mounts);
                for (const trash::MountEntry& mount : mounts) {
                    if (mount.mountPoint == volume) line = &mount;
                }
                ASSERT_NE(line, nullptr) << volume;
            }
            text += std::to_string(line->mountId) + " 1 " + std::to_string(line->major) + ":" +
                    std::to_string(line->minor) + " /r" + std::to_string(id) + " " + volume +
                    " rw,relatime shared:1 - " + fsType + " /dev/scratch rw\n";
            ++id;
        }
        WriteFile(env_.mountInfoPath, text);
    }

    std::vector<std::string> FoundPaths(const char* rootPath = nullptr) {
        std::vector<std::string> paths;
        for (const trash::Can& can : trash::FindCans(env_, rootPath)) paths.push_back(can.path);
        return paths;
    }

    ScratchDir scratch_;
    trash::Environment env_;
    std::string uidName_;
};

using Paths = std::vector<std::string>;

TEST_F(FindCansTest, HomeTrashFollowsXdgDataHome) {
    MakeDirs(scratch_ / "home/.local/share/Trash");
    MakeDirs(scratch_ / "data/Trash");
    WriteMountInfo({});

    EXPECT_EQ(FoundPaths(), Paths{scratch_ / "data/Trash"});
    env_.xdgDataHome = "";
    EXPECT_EQ(FoundPaths(), Paths{scratch_ / "home/.local/share/Trash"});
    env_.xdgDataHome = "relative/data";  // not a valid base directory: as if unset
    EXPECT_EQ(FoundPaths(), Paths{scratch_ / "home/.local/share/Trash"});
}

TEST_F(FindCansTest, HomeTrashThatIsASymlinkIsFoundWhereItLeadsAndAMissingOneIsNoCan) {
    MakeDirs(scratch_ / "elsewhere");
    MakeDirs(scratch_ / "data");
    MakeSymlink(scratch_ / "elsewhere", scratch_ / "data/Trash");
    WriteMountInfo({});
    EXPECT_EQ(FoundPaths(), Paths{scratch_ / "elsewhere"});
    env_.xdgDataHome = scratch_ / "no-such-dir";
    EXPECT_EQ(FoundPaths(), Paths{});
}

TEST_F(FindCansTest, FromProcessReadsTheEnvironment) {
    const char* savedHome = std::getenv("HOME");
    const char* savedData = std::getenv("XDG_DATA_HOME");
    std::string home = savedHome ? savedHome : "";
    std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;

    setenv("HOME", "/scratch/home", 1);
    setenv("XDG_DATA_HOME", "/scratch/data", 1);
    trash::Environment env = trash::Environment::FromProcess();
    EXPECT_EQ(env.home, "/scratch/home");
    EXPECT_EQ(env.xdgDataHome, "/scratch/data");
    EXPECT_EQ(env.uid, getuid());
    EXPECT_EQ(env.mountInfoPath, "/proc/self/mountinfo");
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    EXPECT_EQ(trash::Environment::FromProcess().xdgDataHome, "");

    setenv("HOME", home.c_str(), 1);
    if (data)
        setenv("XDG_DATA_HOME", data->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// One volume per case, prepared by setUp with the uid looked for; can is what must be found there.
struct VolumeCase {
    const char* what;
    std::function<void(const std::string& top, const std::string& uid)> setUp;
    const char* can;  // relative to the volume's top; "" when none should be found
    bool otherUser;   // look for the cans of a uid that owns nothing here
};

TEST_F(FindCansTest, VolumeCansFollowTheOwnershipAndSymlinkRules) {
    if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
    auto sharedTrash = [](const std::string& top, mode_t mode) {
        MakeDirs(top + "/.Trash");
        ASSERT_EQ(chmod((top + "/.Trash").c_str(), mode), 0);
    };
    const std::vector<VolumeCase> cases = {
        {"shared: sticky .Trash with our folder",
         [&](const std::string& top, const std::string& uid) {
             sharedTrash(top, 01777);
             MakeDirs(top + "/.Trash/" + uid);
         },
         ".Trash/UID", false},
        {"shared: .Trash without the sticky bit",
         [&](const std::string& top, const std::string& uid) {
             sharedTrash(top, 0777);
             MakeDirs(top + "/.Trash/" + uid);
         },
         "", false},
        {"shared: .Trash is a symlink to a sticky directory",
         [&](const std::string& top, const std::string& uid) {
             sharedTrash(top, 01777);
             MakeDirs(top + "/.Trash/" + uid);
             ASSERT_EQ(rename((top + "/.Trash").c_str(), (top + "/real").c_str()), 0);
             MakeSymlink("real", top + "/.Trash");
         },
         "", false},
        {"shared: our folder is a symlink",
         [&](const std::string& top, const std::string& uid) {
             sharedTrash(top, 01777);
             MakeDirs(top + "/mine");
             MakeSymlink("../mine", top + "/.Trash/" + uid);
         },
         "", false},
        {"shared: the folder belongs to someone else",
         [&](const std::string& top, const std::string& uid) {
             sharedTrash(top, 01777);
             MakeDirs(top + "/.Trash/" + uid);
         },
         "", true},
        {"private: our .Trash-uid",
         [](const std::string& top, const std::string& uid) { MakeDirs(top + "/.Trash-" + uid); }, ".Trash-UID", false},
        {"private: .Trash-uid is a symlink",
         [](const std::string& top, const std::string& uid) {
             MakeDirs(top + "/elsewhere");
             MakeSymlink("elsewhere", top + "/.Trash-" + uid);
         },
         "", false},
        {"private: .Trash-uid belongs to someone else",
         [](const std::string& top, const std::string& uid) { MakeDirs(top + "/.Trash-" + uid); }, "", true},
        {"private: .Trash-uid is a file",
         [](const std::string& top, const std::string& uid) { WriteFile(top + "/.Trash-" + uid); }, "", false},
    };
    int index = 0;
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string top = scratch_ / ("vol" + std::to_string(index++));
        MakeDirs(top);
        // Everything here belongs to this process; "someone else's" cases look for another uid's folder.
        env_.uid = c.otherUser ? geteuid() + 1 : geteuid();
        const std::string uid = std::to_string(env_.uid);
        ASSERT_NO_FATAL_FAILURE(c.setUp(top, uid));
        WriteMountInfo({top});
        std::string expected = c.can;
        if (!expected.empty()) expected = top + "/" + expected.replace(expected.find("UID"), 3, uid);
        EXPECT_EQ(FoundPaths(), expected.empty() ? Paths{} : Paths{expected});
    }
}

TEST_F(FindCansTest, BothKindsOnOneVolumeAndPseudoFileSystemsAreNeverOpened) {
    if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
    MakeDirs(scratch_ / "vol/.Trash/" + uidName_);
    ASSERT_EQ(chmod((scratch_ / "vol/.Trash").c_str(), 01777), 0);
    MakeDirs(scratch_ / "vol/.Trash-" + uidName_);
    MakeDirs(scratch_ / "proc-like/.Trash-" + uidName_);
    WriteMountInfo({scratch_ / "vol"});
    std::string real = ReadFile(env_.mountInfoPath);
    WriteMountInfo({scratch_ / "proc-like"}, "proc");
    WriteFile(env_.mountInfoPath, real + ReadFile(env_.mountInfoPath));

    EXPECT_EQ(FoundPaths(), (Paths{scratch_ / "vol/.Trash/" + uidName_, scratch_ / "vol/.Trash-" + uidName_}));
}

TEST_F(FindCansTest, TheSameCanReachedTwiceIsListedOnce) {
    if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
    MakeDirs(scratch_ / "vol/.Trash-" + uidName_);
    // Two mount lines naming the same top directory with different roots, so only the can's own
    // device and inode can tell they are one.
    WriteMountInfo({scratch_ / "vol", scratch_ / "vol"});
    EXPECT_EQ(FoundPaths(), Paths{scratch_ / "vol/.Trash-" + uidName_});
}

// Stands in for a dead network mount: the probe of the hung volume never returns.
bool HangOnHungVolume(const std::string& directory) {
    if (directory.find("/hung") != std::string::npos) pause();
    return true;
}

TEST_F(FindCansTest, AVolumeThatHangsIsGivenUpAndTheOthersAreFound) {
    if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
    MakeDirs(scratch_ / "hung/.Trash-" + uidName_);
    MakeDirs(scratch_ / "alive/.Trash-" + uidName_);
    MakeDirs(scratch_ / "data/Trash");
    WriteMountInfo({scratch_ / "hung", scratch_ / "alive"});
    env_.probe = &HangOnHungVolume;
    env_.probeSeconds = 0.3;

    EXPECT_EQ(FoundPaths(), (Paths{scratch_ / "data/Trash", scratch_ / "alive/.Trash-" + uidName_}));
    // A root path on the hung volume: nothing is found, and nothing waits beyond the probe.
    EXPECT_EQ(FoundPaths((scratch_ / "hung").c_str()), Paths{});
}

TEST_F(FindCansTest, AVolumeWhoseProbeFailsIsLeftOut) {
    if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
    MakeDirs(scratch_ / "broken/.Trash-" + uidName_);
    WriteMountInfo({scratch_ / "broken"});
    env_.probe = [](const std::string&) { return false; };
    EXPECT_EQ(FoundPaths(), Paths{});
}

}  // namespace
}  // namespace trash_test
