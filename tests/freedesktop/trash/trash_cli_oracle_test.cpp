// trash-cli as an independent judge: it puts things in a scratch home trash the way desktop tools do,
// and its listing must show them before emptying and nothing after.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {
namespace {

// Gives trash-cli and the engine the same private home: Run() passes the folders in env_ to the
// tools as variables, and the test hands env_ itself to the engine. Whatever is to be trashed is
// made in work/, the path by which its lines in the listing are recognised.
class TrashCliOracle : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"trash-put", "trash-list"}) {
            int status = 0;
            RunCommand(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
            // A fatal failure in SetUp() keeps the test body from running, so a missing tool shows
            // as a failure and not as a skip.
            ASSERT_EQ(status, 0) << tool
                                 << " is missing: install the Debian package trash-cli (the set-up script does)";
        }
        MakeDirs(scratch_ / "home");
        MakeDirs(scratch_ / "data");
        MakeDirs(scratch_ / "work");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        // The engine is pointed at an empty mount table, so it is told of no volumes of the
        // machine and the test can expect a single can.
        env_.mountInfoPath = scratch_ / "mountinfo";
        WriteFile(env_.mountInfoPath, "");
    }

    std::string Run(const std::string& tool, const std::string& arguments) {
        int status = 0;
        // Running inside work/ lets the tests pass bare names. The variables are set for this one
        // command only, and standard error is merged in so that the failure message shows it.
        std::string output = RunCommand("cd '" + (scratch_ / "work") + "' && HOME='" + env_.home + "' XDG_DATA_HOME='" +
                                            env_.xdgDataHome + "' " + tool + " " + arguments + " 2>&1",
                                        &status);
        EXPECT_EQ(status, 0) << tool << " " << arguments << ":\n" << output;
        return output;
    }

    // trash-list also reports the machine's own volumes; only lines about scratch items count.
    std::vector<std::string> ListedScratchItems() {
        std::vector<std::string> items;
        std::string listing = Run("trash-list", "");
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find('\n', start);
            if (end == std::string::npos) end = listing.size();
            std::string line = listing.substr(start, end - start);
            size_t at = line.find(scratch_.path() + "/work/");
            // The 6 is the length of "/work/": a line ending in <scratch>/work/note.txt yields
            // "note.txt", and whatever stands before the path is dropped.
            if (at != std::string::npos) items.push_back(line.substr(at + scratch_.path().size() + 6));
            start = end + 1;
        }
        std::sort(items.begin(), items.end());
        return items;
    }

    ScratchDir scratch_;
    trash::Environment env_;
};

TEST_F(TrashCliOracle, WhatTrashPutTrashedIsListedBeforeAndGoneAfter) {
    WriteFile(scratch_ / "work/note.txt", "hello");
    WriteFile(scratch_ / "work/twin", "first");
    MakeDirs(scratch_ / "work/folder/nested");
    WriteFile(scratch_ / "work/folder/nested/deep.txt");
    MakeSymlink("/etc/hostname", scratch_ / "work/link");
    WriteFile(scratch_ / "work/-dash", "d");
    // The -- ends the options, so that -dash is taken as a file name.
    Run("trash-put", "note.txt twin folder link -- -dash");
    WriteFile(scratch_ / "work/twin", "second");  // same name again: trash-put picks a new name in files/
    Run("trash-put", "twin");

    // The listing gives original paths, so both twins show under the same name; '-' sorts before
    // the letters.
    ASSERT_EQ(ListedScratchItems(), (std::vector<std::string>{"-dash", "folder", "link", "note.txt", "twin", "twin"}));

    std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
    ASSERT_EQ(cans.size(), 1u);
    // These assertions come before the emptying, so it runs only when the one can found is the
    // scratch one.
    ASSERT_EQ(cans[0].path, scratch_ / "data/Trash");
    trash::Report report = trash::EmptyCans(cans, nullptr);

    // Five names and the second twin make six: the folder counts once, whatever is nested in it.
    EXPECT_EQ(report.removedEntries, 6u);
    EXPECT_EQ(report.failedEntries, 0u) << report.firstFailedPath;
    EXPECT_EQ(ListedScratchItems(), std::vector<std::string>{});
    // The trashed link pointed here: removing it must not touch its target. This needs a machine
    // whose /etc/hostname is not empty.
    EXPECT_EQ(ReadFile("/etc/hostname").empty(), false);
}

}  // namespace
}  // namespace trash_test
