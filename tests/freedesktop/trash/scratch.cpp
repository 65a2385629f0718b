/*
 * Builds, fills, inspects and tears down the throwaway trees the Trash tests work on. ScratchDir
 * makes a unique directory and passes it to RemoveTree when destroyed, which detaches leftover
 * mounts before a shell command deletes the rest; TestCan lays out its two folders through the
 * same helpers. The creating helpers report errors as gtest fatal failures, which return from the
 * helper only, so the calling test goes on unless it checks for them. Two guard classes change the
 * environment and the processor mask for as long as they live.
 */
#include "tests/freedesktop/trash/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace trash_test {

// mkdtemp() writes the final name over the X's, so it needs the string's own writable buffer. A
// constructor cannot return a failure, and with an empty path_ the / operator would give paths
// right under the root ("/home"), so the run ends here.
ScratchDir::ScratchDir(const std::string& base) {
    std::string pattern = base + "/purgo-trash-test-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        std::abort();
    }
    path_ = made;
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void RemoveTree(const std::string& path) {
    // Mounts a test left behind (only in a private mount namespace) come off first, deepest first.
    std::ifstream mountInfo("/proc/self/mountinfo");
    std::vector<std::string> mounted;
    for (std::string line; std::getline(mountInfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        // The added slash keeps neighbours out: for /tmp/a, the mount /tmp/a/m matches and /tmp/ab
        // does not.
        if (mountPoint.compare(0, path.size() + 1, path + "/") == 0) mounted.push_back(mountPoint);
    }
    // Sorting through reverse iterators gives descending order: /t/a/b comes before its prefix
    // /t/a, so an inner mount goes before the one that holds it.
    std::sort(mounted.rbegin(), mounted.rend());
    for (const std::string& mountPoint : mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    // The immutable flag would make chmod and rm fail, so it is cleared first; the owner's rights
    // then let rm into folders a test had locked. The semicolons run rm whatever the first two
    // returned. The path stands in single quotes, so it must not contain one.
    RunCommand("chattr -R -i '" + path + "' 2>/dev/null; chmod -R u+rwx '" + path +
               "' 2>/dev/null; rm -rf --one-file-system '" + path + "'");
}

void MakeDirs(const std::string& path, mode_t mode) {
    // Starting at 1 skips the leading slash, which would give an empty prefix. "/tmp/a/b" makes
    // /tmp, /tmp/a and then, with slash at npos, the whole path; those already there are accepted
    // and keep their mode.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            FAIL() << "mkdir " << prefix << ": " << std::strerror(errno);
        }
        if (slash == std::string::npos) break;
    }
}

void WriteFile(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << "create " << path << ": " << std::strerror(errno);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

void MakeSymlink(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << "symlink " << path << ": " << std::strerror(errno);
}

bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> ListNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool SetImmutable(const std::string& path, bool immutable) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only this one bit changes; the flags just read are written back with it, so the file's
        // other attributes survive.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

TestCan::TestCan(std::string canPath) : path(std::move(canPath)) {
    MakeDirs(files(), 0700);
    MakeDirs(info(), 0700);
}

void TestCan::WriteInfo(const std::string& name) const {
    WriteFile(info(name + ".trashinfo"),
              "[Trash Info]\nPath=/somewhere/" + name + "\nDeletionDate=2024-01-02T03:04:05\n");
}

void TestCan::TrashFile(const std::string& name, const std::string& content) const {
    WriteFile(files(name), content);
    WriteInfo(name);
}

// The status is the raw one from pclose(): an exit code of 1 arrives as 256, so compare it with 0
// or decode it with the wait macros. Standard error is not in the output unless the command line
// redirects it.
std::string RunCommand(const std::string& commandLine, int* status) {
    std::string output;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    int result = pclose(pipe);
    if (status != nullptr) *status = result;
    return output;
}

// Keeps the pointer and not a copy, so the name must outlive this object, as a string literal
// does.
ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() { unsetenv(name_); }

PinnedToOneProcessor::PinnedToOneProcessor() {
    // Process id 0 means the calling thread, so the object must be destroyed on the thread that
    // made it. With processors 2 and 3 allowed, the thread is held to 2. If either call fails,
    // pinned_ stays false and the destructor changes nothing.
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before_)) ++first;
    if (first == CPU_SETSIZE) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
}

PinnedToOneProcessor::~PinnedToOneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
}

}  // namespace trash_test
