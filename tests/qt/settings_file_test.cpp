#include "platform/qt/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/qt/scratch_folder.h"

namespace {

using qtforms::FindSetting;
using qtforms::ReadSetting;
using qtforms::WithSetting;
using qtforms::WriteSetting;

// Reads in binary, so the comparisons see the exact bytes. A file that cannot be opened gives an
// empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is written out before the next call reads it.
void Spill(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SettingsText, FindsKeysOfTheirOwnSectionOnly) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> expected;
    };
    // An absent key gives no value, while "Auto=" gives an empty one, and the two must stay
    // distinct. A value starts after the first equals sign, so "Auto=1=2" yields "1=2".
    const Case cases[] = {
        {"[Preferences]\nAuto=1\n", "Auto", "1"},
        {"[preferences]\r\n  auto = 2 \r\n", "Auto", "2"},  // names without regard to case; blanks and CR trimmed
        {"[Other]\nAuto=1\n[Preferences]\nKibbo=1\n", "Auto", {}},  // another section's key
        {"[Preferences]\n;Auto=1\n#Auto=1\n", "Auto", {}},          // comments
        {"Auto=1\n[Preferences]\n", "Auto", {}},                    // before any section
        {"[Preferences]\nAuto=\n", "Auto", ""},
        {"[Preferences]\nAuto=1=2\n", "Auto", "1=2"},
        {"\x01\xff garbage\n[Preferences\nAuto=1\n", "Auto", {}},  // a broken header opens no section
        {"", "Auto", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FindSetting(c.text, "Preferences", c.key), c.expected) << c.text;
}

TEST(SettingsText, ChangesOneValueAndKeepsEveryOtherLine) {
    struct Case {
        const char* before;
        const char* after;
    };
    // A new key goes after the last line of its section, ahead of the blank line that separates
    // the next one: "Auto=1" lands right below "Kibbo=1". Where the section is missing, an
    // unfinished last line is ended first, then a blank line and the section follow.
    const Case cases[] = {
        {"", "[Preferences]\nAuto=1\n"},
        {"[Preferences]\nAuto=0\nTray=2\n", "[Preferences]\nAuto=1\nTray=2\n"},
        {"[Preferences]\nKibbo=1\n\n[Other]\nx=y\n", "[Preferences]\nKibbo=1\nAuto=1\n\n[Other]\nx=y\n"},
        {"; mine\n[Other]\nx=y", "; mine\n[Other]\nx=y\n\n[Preferences]\nAuto=1\n"},
        {"\x01 junk \xfe\n[Preferences]\nAuto=0\n", "\x01 junk \xfe\n[Preferences]\nAuto=1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithSetting(c.before, "Preferences", "Auto", "1"), c.after) << c.before;
    EXPECT_EQ(WithSetting("", "P", "k", "a\nb"), "[P]\nk=a b\n");  // a value cannot break its line
}

TEST(SettingsFile, WritesThroughToTheDiskAndCreatesTheFolders) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/config/Purgo/Purgo.conf";
    // Reading before the folders exist finds no value and is not an error.
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), std::nullopt);
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Auto", "1"));
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Tray", "2"));
    EXPECT_EQ(Slurp(path), "[Preferences]\nAuto=1\nTray=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadSetting(path, "Preferences", "Tray"), "2");
}

// The options dialog writes back every non-zero value at start; that must not rewrite the file.
TEST(SettingsFile, WritingTheValueAlreadyStoredLeavesTheFileAlone) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/Purgo.conf";
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Tray", "1"));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Tray", "1"));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // a rewrite renames a new file into place
    // A changed value is the counter-check: it shows that the inode comparison does notice a
    // rewrite. The new file is made while the old one still exists, so their inode numbers differ.
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Tray", "0"));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadSetting(path, "Preferences", "Tray"), "0");
}

TEST(SettingsFile, KeepsACorruptFileReadableAndWritable) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/Purgo.conf";
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    const std::string junk("\0\xff\xfe[[[=\n=\n[]\n", 13);
    Spill(path, junk);
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), std::nullopt);
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Auto", "1"));
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), "1");
    EXPECT_EQ(Slurp(path).substr(0, junk.size()), junk);  // the user's bytes stay
}

TEST(SettingsFile, NeverRewritesAFileTooBigToBeItsOwn) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/Purgo.conf";
    // The file does contain "Auto=1", so finding no value shows that its size alone rules it out.
    // It holds 21 bytes of settings plus 17 << 20 filler bytes, just over the bound checked at the
    // end.
    Spill(path, "[Preferences]\nAuto=1\n" + std::string(17u << 20, '#'));
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), std::nullopt);
    EXPECT_FALSE(WriteSetting(path, "Preferences", "Auto", "0"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 17 << 20);
}

TEST(SettingsFile, WritesWhereALinkedFilePoints) {
    ScratchFolder scratch;
    const std::string real = scratch.path() + "/dotfiles.conf";
    const std::string link = scratch.path() + "/Purgo.conf";
    Spill(real, "[Preferences]\nAuto=0\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteSetting(link, "Preferences", "Auto", "1"));
    struct stat st {};
    // lstat looks at the link itself. Renaming a new file over the link would have left a regular
    // file here and the real one unchanged.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(real), "[Preferences]\nAuto=1\n");
}

TEST(SettingsFile, RefusesWhenTheFolderCannotBeMade) {
    ScratchFolder scratch;
    // A regular file stands where a folder is needed, so creating the path fails even for root.
    Spill(scratch.path() + "/file", "x");
    EXPECT_FALSE(WriteSetting(scratch.path() + "/file/Purgo/Purgo.conf", "Preferences", "Auto", "1"));
}

// Instances writing at the same moment never lose each other's keys.
TEST(SettingsFile, ConcurrentWritersKeepEveryKey) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/Purgo.conf";
    constexpr int kWriters = 6, kRounds = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Children must leave through _exit, or the scratch folder's destructor would delete the
        // shared file under the other writers.
        if (pid == 0) {
            bool ok = true;
            // The write comes before "&& ok", so a failed round does not stop the later ones.
            for (int r = 0; r < kRounds; ++r)
                ok = WriteSetting(path, "Preferences", "Key" + std::to_string(w), std::to_string(r)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All writers must have ended before the file is read. Each one owns a single key and counts
    // from 0 to 39, so every key must end at 39; a writer that saved a stale copy of the file
    // could leave another's key older or missing.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(ReadSetting(path, "Preferences", "Key" + std::to_string(w)), std::to_string(kRounds - 1)) << w;
}

// Runs work in a child process and gives its exit status, or -1 when it was still running after seconds (it is then
// killed): a call that blocks for good fails the test instead of hanging it.
int InChild(const std::function<int()>& work, int seconds) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A FIFO (with no writer) as the settings file, directly or through a link, is no settings: reading neither blocks nor
// reads, and a write is refused without replacing it.
TEST(SettingsFile, AFifoIsNoSettingsAndNeverBlocks) {
    for (const bool linked : {false, true}) {
        ScratchFolder scratch;
        const std::string fifo = scratch.path() + (linked ? "/elsewhere" : "/Purgo.conf");
        const std::string path = scratch.path() + "/Purgo.conf";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (linked) {
            ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
        }
        EXPECT_EQ(InChild([&] { return ReadSetting(path, "Preferences", "Auto") ? 1 : 0; }, 10), 0) << linked;
        EXPECT_EQ(InChild(
                      [&] {
                          const bool stored = WriteSetting(path, "Preferences", "Auto", "1");
                          return stored ? 1 : errno == EINVAL ? 0 : 2;
                      },
                      10),
                  0)
            << linked;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << linked;
    }
}

// Another local user can open a folder of mode 0755 and lock it for as long as they like: a write goes on all the same,
// as the lock it takes is a file only the user can open.
TEST(SettingsFile, AnotherUserCannotHoldAWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a process as another user";
    ScratchFolder scratch;
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch.path() + "/Purgo";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/Purgo.conf";
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Kibbo", "1"));  // the lock file is there, as after any write
    // A throw-away uid and gid that no account uses, holding the folder and trying the lock file through flock(1).
    const std::string uid = std::to_string(61000 + ::getpid() % 3000);
    // flock(1) without a fork: the process it becomes holds the lock, and ending it ends the hold.
    const std::string as = "setpriv --reuid=" + uid + " --regid=" + uid + " --clear-groups ";
    const std::string command = as + "flock --nonblock --no-fork " + folder + " sleep 60 >/dev/null 2>&1 & echo $!; " +
                                as + "flock --nonblock " + path + ".lock true 2>/dev/null && echo opened; true";
    FILE* shell = ::popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    char line[64] = "";
    std::string output;
    while (std::fgets(line, sizeof line, shell) != nullptr) output += line;
    ::pclose(shell);
    EXPECT_EQ(output.find("opened"), std::string::npos) << "the other user could open the lock file";
    const pid_t holder = static_cast<pid_t>(std::atoi(output.c_str()));
    ASSERT_GT(holder, 0);
    // Held once the folder's lock can no longer be had here.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    bool taken = false;
    for (int i = 0; i < 1000 && !taken; ++i) {
        taken = ::flock(folderFd, LOCK_EX | LOCK_NB) != 0;
        if (!taken) {
            ::flock(folderFd, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ::close(folderFd);
    ASSERT_TRUE(taken) << "the other user never held the folder";
    EXPECT_EQ(InChild([&] { return WriteSetting(path, "Preferences", "Auto", "1") ? 0 : 1; }, 30), 0);
    ::kill(holder, SIGTERM);
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), "1");
}

// A holder of the lock itself (a stuck instance of the same user) is waited for a bounded time, then the write is
// refused and says why.
TEST(SettingsFile, ALockHeldTooLongRefusesTheWrite) {
    ScratchFolder scratch;
    const std::string path = scratch.path() + "/Purgo.conf";
    ASSERT_TRUE(WriteSetting(path, "Preferences", "Auto", "0"));
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    EXPECT_EQ(InChild(
                  [&] {
                      const bool stored = WriteSetting(path, "Preferences", "Auto", "1", 0.5);
                      return stored ? 1 : errno == EWOULDBLOCK ? 0 : 2;
                  },
                  20),
              0);
    ::close(lock);
    EXPECT_EQ(ReadSetting(path, "Preferences", "Auto"), "0");
}

}  // namespace
