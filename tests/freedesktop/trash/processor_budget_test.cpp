// The removal threads' count: processors the affinity mask allows, fewer under a cgroup CPU quota.

#include "platform/freedesktop/trash/processor_budget.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "tests/freedesktop/trash/scratch.h"

namespace trash {
namespace {

using trash_test::MakeDirs;
using trash_test::ScratchDir;
using trash_test::WriteFile;

TEST(ProcessorBudget, ReadsCpuMax) {
    struct Case {
        const char* text;
        std::optional<double> quota;
    } cases[] = {
        {"max 100000\n", std::nullopt},   // no limit
        {"200000 100000\n", 2.0},         // as the kernel writes it
        {"150000 100000", 1.5},           // part of a processor more
        {"50000 100000\n", 0.5},          // less than one
        {"", std::nullopt},               // empty
        {"100000", std::nullopt},         // no period
        {"100000 0\n", std::nullopt},     // no period to divide by
        {"-1 100000\n", std::nullopt},    // the v1 way of saying none
        {"12ab 100000\n", std::nullopt},  // garbage
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCpuMax(c.text), c.quota) << '"' << c.text << '"';
}

TEST(ProcessorBudget, TakesTheSmallestOfAffinityAndQuotas) {
    struct Case {
        unsigned allowed;
        std::vector<double> quotas;
        unsigned usable;
    } cases[] = {
        {15, {}, 15},              // nothing limits
        {2, {}, 2},                // taskset -c 0,1 on a bigger machine
        {15, {2.0}, 2},            // a container's quota of two processors
        {15, {1.5}, 2},            // rounded up: both threads get time
        {15, {0.25}, 1},           // a quarter processor still needs one thread
        {15, {8.0, 3.0, 4.0}, 3},  // the tightest ancestor decides
        {2, {8.0}, 2},             // a quota wider than the mask changes nothing
        {0, {}, 1},                // never none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsableProcessors(c.allowed, c.quotas), c.usable) << c.allowed << " allowed";
    }
}

TEST(ProcessorBudget, FindsItsCgroupInTheUnifiedHierarchy) {
    constexpr char kHybrid[] =
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "35 28 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "42 28 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    constexpr char kUnified[] = "30 28 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
    constexpr char kSubtree[] = "30 28 0:26 /user.slice /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    struct Case {
        const char* mountInfo;
        const char* ownCgroup;
        const char* directory;
    } cases[] = {
        {kUnified, "0::/user.slice/app.scope\n", "/sys/fs/cgroup/user.slice/app.scope"},
        {kUnified, "0::/\n", "/sys/fs/cgroup"},  // a container's namespace root
        {kHybrid, "4:cpu:/x\n1:name=systemd:/\n0::/bench\n", "/sys/fs/cgroup/unified/bench"},
        {kSubtree, "0::/user.slice/app.scope\n", "/sys/fs/cgroup/app.scope"},
        {kSubtree, "0::/system.slice/x\n", ""},                     // outside what is mounted
        {kUnified, "4:cpu:/x\n", ""},                               // v1 only
        {"28 1 254:0 / / rw - ext4 /dev/vda rw\n", "0::/a\n", ""},  // no unified hierarchy mounted
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnCgroup(c.mountInfo, c.ownCgroup).directory, c.directory) << c.ownCgroup;
    }
}

TEST(ProcessorBudget, ReadsTheQuotasOfTheCgroupAndItsAncestors) {
    ScratchDir scratch;
    const std::string root = scratch / "cgroup";
    ASSERT_NO_FATAL_FAILURE(MakeDirs(root + "/outer/middle/inner"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(root + "/outer/cpu.max", "300000 100000\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(root + "/outer/middle/cpu.max", "max 100000\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(root + "/outer/middle/inner/cpu.max", "400000 100000\n"));
    ASSERT_NO_FATAL_FAILURE(WriteFile(scratch / "cpu.max", "100000 100000\n"));  // above the mount: not read

    EXPECT_EQ(QuotasUpFrom(root + "/outer/middle/inner", root), (std::vector<double>{4.0, 3.0}));
    EXPECT_EQ(UsableProcessors(15, QuotasUpFrom(root + "/outer/middle/inner", root)), 3u);
    EXPECT_EQ(QuotasUpFrom(root + "/outer/middle", root), (std::vector<double>{3.0}));
    EXPECT_TRUE(QuotasUpFrom(root, root).empty());
}

TEST(ProcessorBudget, ThisProcessGetsNoMoreThanItsAffinityAllows) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_LE(ProcessorsThisProcessMayUse(), static_cast<unsigned>(CPU_COUNT(&before)));
    // As taskset -c would: one processor (the mask is this thread's, and it is read on this thread).
    trash_test::PinnedToOneProcessor one;
    ASSERT_TRUE(one.pinned());
    EXPECT_EQ(ProcessorsThisProcessMayUse(), 1u);
}

}  // namespace
}  // namespace trash
