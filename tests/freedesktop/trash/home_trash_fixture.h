/*
 * Points an environment at a scratch data directory, finds the one can there, empties it and
 * checks every progress report on the way. The constructor fills env_, HomeCans looks the can up
 * through it, and EmptyHomeTrash hands the result to EmptyCans. Tests put entries in can_ first,
 * then compare the returned report with what is left.
 */
#pragma once
// A scratch home trash reached through XDG_DATA_HOME, and a mountinfo with no volumes, so only the
// scratch can is ever found or emptied.

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/freedesktop/trash/can_finder.h"
#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"

namespace trash_test {

class HomeTrashTest : public ::testing::Test {
protected:
    explicit HomeTrashTest(const std::string& scratchBase = "/tmp")
        : scratch_(scratchBase), can_(scratch_ / "data/Trash") {
        MakeDirs(scratch_ / "home");
        WriteFile(scratch_ / "mountinfo", "");
        env_.home = scratch_ / "home";
        env_.xdgDataHome = scratch_ / "data";
        env_.uid = geteuid();
        env_.mountInfoPath = scratch_ / "mountinfo";
    }

    std::vector<trash::Can> HomeCans() {
        std::vector<trash::Can> cans = trash::FindCans(env_, nullptr);
        EXPECT_EQ(cans.size(), 1u);
        return cans;
    }

    // Empties the scratch home trash and checks the progress contract on the way.
    trash::Report EmptyHomeTrash() {
        std::vector<trash::Can> cans = HomeCans();
        std::vector<trash::Progress> seen;
        const std::thread::id caller = std::this_thread::get_id();
        // The callback appends to seen without a lock, which holds only while reports arrive on
        // the calling thread, as checked here.
        trash::Report report = trash::EmptyCans(cans, [&](trash::Progress progress) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.push_back(progress);
        });
        EXPECT_FALSE(seen.empty());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].total, seen[0].total);
            EXPECT_LE(seen[i].removed, seen[i].done);
            if (i > 0) {
                EXPECT_GE(seen[i].done, seen[i - 1].done);
            }
        }
        // EXPECT_FALSE above does not stop the test, and front() or back() on an empty vector is
        // undefined.
        if (!seen.empty()) {
            EXPECT_EQ(seen.front().done, 0u);
            EXPECT_EQ(seen.back().done, seen.back().total);
            EXPECT_EQ(seen.back().total, report.removedEntries + report.failedEntries + report.newerEntries +
                                             report.movedAwayEntries + report.stoppedEntries);
        }
        return report;
    }

    // Must stay declared before can_, whose path is built from it during construction.
    ScratchDir scratch_;
    TestCan can_;
    trash::Environment env_;
};

}  // namespace trash_test
