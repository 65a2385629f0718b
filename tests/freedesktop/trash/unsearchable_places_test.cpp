// Volumes a user cannot search, emptied as that user (a throw-away uid in a child process): a place the user
// cannot search holds no can of theirs, and a can an administrator made under a root of mode 0711 is reached.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/freedesktop/trash/trash_engine.h"
#include "tests/freedesktop/trash/scratch.h"
#include "tests/freedesktop/trash/volume_test.h"

namespace trash_test {
namespace {

using Names = std::vector<std::string>;

// A uid that names no one on this machine, so nothing of a real user's is ever touched.
uid_t UnusedUid(uid_t from) {
    uid_t uid = from;
    while (getpwuid(uid) != nullptr) ++uid;
    return uid;
}

// EmptyAllCans in a child running as uid (with that gid and no other group), its report as text: removed and
// failed entries, then each place named as not examined, one a line.
std::string EmptyAllCansAs(uid_t uid, const trash::Environment& env) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
        trash::Report report = trash::EmptyAllCans(env, nullptr, nullptr);
        std::string text = std::to_string(report.removedEntries) + " " + std::to_string(report.failedEntries) + "\n";
        for (const std::string& place : report.notExamined) text += place + "\n";
        _exit(write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

TEST_F(VolumeTest, PlacesTheUserCannotSearchAreNoFailureAndACanUnderA0711RootIsEmptied) {
    const uid_t user = UnusedUid(2000000000);
    const uid_t other = UnusedUid(user + 1);
    const std::string uid = std::to_string(user);
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0755), 0);

    // Under a folder only root may search (Docker's under /var/lib/docker).
    MountTmpfs(scratch_ / "root-only/volume");
    ASSERT_EQ(chmod((scratch_ / "root-only").c_str(), 0700), 0);
    // Under another user's own folder (/media/OTHER, /run/user/OTHER).
    MountTmpfs(scratch_ / "other-user/volume");
    ASSERT_EQ(chown((scratch_ / "other-user").c_str(), other, other), 0);
    ASSERT_EQ(chmod((scratch_ / "other-user").c_str(), 0700), 0);
    // A root of mode 0700 (a vfat /boot/efi mounted with umask=0077).
    MakeDirs(scratch_ / "efi");
    ASSERT_EQ(mount("purgo-scratch", (scratch_ / "efi").c_str(), "tmpfs", 0, "size=8m,mode=700"), 0)
        << std::strerror(errno);
    // A root of mode 0711, where an administrator made the user's can.
    MakeDirs(scratch_ / "searchable");
    ASSERT_EQ(mount("purgo-scratch", (scratch_ / "searchable").c_str(), "tmpfs", 0, "size=8m,mode=711"), 0)
        << std::strerror(errno);
    const TestCan admins(scratch_ / "searchable/.Trash-" + uid);
    admins.TrashFile("letter");
    const TestCan home(scratch_ / "data/Trash");
    home.TrashFile("letter");
    MakeDirs(scratch_ / "config");
    WriteFile(scratch_ / "config/trashrc", "[Status]\nEmpty=false\n");
    int status = 0;
    RunCommand("chown -R " + uid + ":" + uid + " '" + admins.path + "' '" + (scratch_ / "data") + "' '" +
                   (scratch_ / "config") + "' '" + (scratch_ / "home") + "'",
               &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(chmod(admins.path.c_str(), 0700), 0);
    WriteScratchMountInfo();
    env_.uid = user;
    env_.xdgConfigHome = scratch_ / "config";
    env_.workerPath = PURGO_TEST_TRASH_WORKER;

    EXPECT_EQ(EmptyAllCansAs(user, env_), "2 0\n");
    EXPECT_EQ(ListNames(admins.files()), Names{});
    EXPECT_EQ(ListNames(admins.info()), Names{});
    EXPECT_EQ(ListNames(home.files()), Names{});
    EXPECT_EQ(ReadFile(scratch_ / "config/trashrc"), "[Status]\nEmpty=true\n");
}

}  // namespace
}  // namespace trash_test
