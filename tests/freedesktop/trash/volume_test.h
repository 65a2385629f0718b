#pragma once
// Shared by the per-volume tests and their main(): why mounting is impossible here ("" when it works), and a
// scratch home beside scratch volumes mounted in the tests' private mount namespace.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {

extern std::string gNoPrivateMounts;

class VolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gNoPrivateMounts.empty()) GTEST_SKIP() << gNoPrivateMounts;
        MakeDirs(scratch_ / "home");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
        env_.probeSeconds = 2.0;
        uid_ = std::to_string(env_.uid);
    }

    void MountTmpfs(const std::string& at) {
        MakeDirs(at);
        ASSERT_EQ(mount("purgo-scratch", at.c_str(), "tmpfs", 0, "size=32m,mode=755"), 0) << std::strerror(errno);
    }

    void BindMount(const std::string& from, const std::string& to, bool readOnly = false) {
        ASSERT_EQ(mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        if (readOnly) {
            ASSERT_EQ(mount(nullptr, to.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }
    }

    // The real mountinfo cut down to the scratch mounts, so only scratch volumes are in play.
    void WriteScratchMountInfo() {
        std::ifstream in("/proc/self/mountinfo");
        std::string kept;
        for (std::string line; std::getline(in, line);) {
            std::vector<trash::MountEntry> parsed = trash::ParseMountInfo(line);
            if (!parsed.empty() &&
                parsed[0].mountPoint.compare(0, scratch_.path().size() + 1, scratch_.path() + "/") == 0) {
                kept += line + "\n";
            }
        }
        WriteFile(env_.mountInfoPath, kept);
    }

    std::vector<std::string> PathsOf(const std::vector<trash::Can>& cans) {
        std::vector<std::string> paths;
        for (const trash::Can& can : cans) paths.push_back(can.path);
        return paths;
    }

    // Fails the test unless every can lies in the scratch directory: nothing else may ever be emptied.
    void ExpectAllInScratch(const std::vector<trash::Can>& cans) {
        for (const trash::Can& can : cans) {
            ASSERT_EQ(can.path.compare(0, scratch_.path().size() + 1, scratch_.path() + "/"), 0) << can.path;
        }
    }

    ScratchDir scratch_;
    trash::Environment env_;
    std::string uid_;
};

}  // namespace trash_test
