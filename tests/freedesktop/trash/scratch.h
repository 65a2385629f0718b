#pragma once
// Scratch directories and small file helpers for the Trash engine tests. Everything lives under /tmp;
// the real user's trash is never touched.

#include <sched.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace trash_test {

// A fresh directory under /tmp, removed with everything in it (and any mount left in it) when destroyed.
class ScratchDir {
public:
    // base: where to make it; memory-backed /dev/shm suits tests whose cost is only the number of metadata operations.
    explicit ScratchDir(const std::string& base = "/tmp");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Each aborts the test run (via a gtest fatal failure in the caller's ASSERT_NO_FATAL_FAILURE) on error.
void MakeDirs(const std::string& path, mode_t mode = 0755);
void WriteFile(const std::string& path, const std::string& content = "x");
void MakeSymlink(const std::string& target, const std::string& path);

bool Exists(const std::string& path);                              // lstat: a dangling symlink exists
std::vector<std::string> ListNames(const std::string& directory);  // sorted; empty if it cannot be read
std::string ReadFile(const std::string& path);

// Sets or clears the immutable flag; false when this process (no CAP_LINUX_IMMUTABLE) or file system cannot.
bool SetImmutable(const std::string& path, bool immutable);

// A can with files/ and info/; Trash() puts an item in it with a matching .trashinfo.
struct TestCan {
    std::string path;
    explicit TestCan(std::string canPath);
    std::string files(const std::string& name = "") const { return path + "/files" + (name.empty() ? "" : "/" + name); }
    std::string info(const std::string& name = "") const { return path + "/info" + (name.empty() ? "" : "/" + name); }
    void WriteInfo(const std::string& name) const;  // info/<name>.trashinfo
    void TrashFile(const std::string& name, const std::string& content = "data") const;
};

// Holds the calling thread to the first processor it may run on, as taskset -c would, and gives it back its
// processors when destroyed, however the test leaves. pinned() is false when the mask could not be set.
class PinnedToOneProcessor {
public:
    PinnedToOneProcessor();
    ~PinnedToOneProcessor();
    PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
    PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

    bool pinned() const { return pinned_; }
    const cpu_set_t& before() const { return before_; }

private:
    cpu_set_t before_;
    bool pinned_ = false;
};

// Sets an environment variable (for the workers started while it lives) and unsets it when destroyed.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// Runs a shell command line with /bin/sh; returns its stdout; *status gets the wait status.
std::string RunCommand(const std::string& commandLine, int* status = nullptr);

// Removes a whole tree with rm(1): it copes with any depth and never leaves the file system.
void RemoveTree(const std::string& path);

}  // namespace trash_test
