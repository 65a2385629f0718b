/*
 * Checks how mountinfo text becomes MountEntry records, first from a string and then through a
 * file, and how file system types are told apart as pseudo or real. One fixture text serves both
 * parsing tests, so its line order fixes the indexes used and its nine usable lines fix the
 * counts.
 */
#include "platform/freedesktop/trash/mount_table.h"

#include <gtest/gtest.h>

#include "tests/freedesktop/trash/scratch.h"

namespace trash {
namespace {

using trash_test::ScratchDir;
using trash_test::WriteFile;

// A trimmed real-world mountinfo: pseudo file systems, optional fields, escaped names, a bind mount.
constexpr char kFixture[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime shared:7 - sysfs sysfs rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
    "60 28 8:17 / /media/me/USB\\040Stick rw,nosuid shared:30 master:2 - vfat /dev/sdb1 rw\n"
    "61 28 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"
    "62 28 254:0 /home/me/sub /srv/bound rw - ext4 /dev/vda rw\n"
    "63 28 0:50 / /tmp/new\\012line\\011tab\\134back rw - tmpfs tmpfs rw\n"
    "garbage line without enough fields\n"
    "64 28 0:51 / /run/user/1000/doc rw - fuse.portal portal rw\n";

TEST(MountTable, ParsesFieldsAndDecodesEscapes) {
    std::vector<MountEntry> mounts = ParseMountInfo(kFixture);
    ASSERT_EQ(mounts.size(), 9u);  // the garbage line is skipped

    // Index 4 is the line with id 60. Its two optional fields, shared:30 and master:2, stand
    // before the lone dash, so a parser that counted fixed columns would take the wrong type.
    const MountEntry& usb = mounts[4];
    EXPECT_EQ(usb.mountPoint, "/media/me/USB Stick");
    EXPECT_EQ(usb.fsType, "vfat");  // found after the optional fields
    EXPECT_EQ(usb.source, "/dev/sdb1");
    EXPECT_EQ(usb.major, 8u);
    EXPECT_EQ(usb.minor, 17u);
    EXPECT_EQ(usb.mountId, 60u);

    EXPECT_EQ(mounts[6].root, "/home/me/sub");
    // Octal 012, 011 and 134 are newline, tab and backslash.
    EXPECT_EQ(mounts[7].mountPoint, "/tmp/new\nline\ttab\\back");
}

TEST(MountTable, DecodeKeepsIncompleteEscapes) {
    EXPECT_EQ(DecodeMountField("a\\040b"), "a b");
    // Decoding needs three octal digits after the backslash: here the text ends after two, below 9
    // is no octal digit, and last nothing follows.
    EXPECT_EQ(DecodeMountField("end\\04"), "end\\04");
    EXPECT_EQ(DecodeMountField("not\\9octal"), "not\\9octal");
    EXPECT_EQ(DecodeMountField("\\"), "\\");
}

TEST(MountTable, PseudoFileSystemsAreSkippedButRealStorageIsNot) {
    for (const char* pseudo : {"proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "autofs", "fuse.portal"}) {
        EXPECT_TRUE(IsPseudoFileSystem(pseudo)) << pseudo;
    }
    // fuse.sshfs is real while fuse.portal above is not, so the fuse prefix alone cannot decide.
    for (const char* real : {"ext4", "tmpfs", "vfat", "nfs4", "btrfs", "fuse.sshfs", "ramfs", "overlay"}) {
        EXPECT_FALSE(IsPseudoFileSystem(real)) << real;
    }
}

TEST(MountTable, ReadsAFileAndReportsAMissingOne) {
    ScratchDir scratch;
    WriteFile(scratch / "mountinfo", kFixture);
    std::vector<MountEntry> mounts;
    EXPECT_TRUE(ReadMountInfo(scratch / "mountinfo", &mounts));
    EXPECT_EQ(mounts.size(), 9u);
    // The vector still holds nine entries, so a failed read has to clear it too.
    EXPECT_FALSE(ReadMountInfo(scratch / "missing", &mounts));
    EXPECT_TRUE(mounts.empty());
}

}  // namespace
}  // namespace trash
