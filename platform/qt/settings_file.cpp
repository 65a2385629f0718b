#include "platform/qt/settings_file.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qtforms {
namespace {

// Strips a carriage return at the end only, so files with CRLF line ends parse like plain ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Folds A to Z alone, independent of the locale; other bytes, such as those of UTF-8 letters, must
// match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A line's section name when it is a "[Section]" header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    // The length test keeps a lone "[" from failing later as a header; "[ Main ]" yields "Main".
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return Trim(line.substr(1, line.size() - 2));
}

struct KeyLine {
    std::string_view key, value;
};

// Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". Blank lines, comments
// and lines without the sign give nothing.
std::optional<KeyLine> KeyOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return std::nullopt;
    const auto eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

// A final line break starts no extra line: "a\nb\n" and "a\nb" both give two lines, so rewriting a
// file does not grow it by a blank line each time.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

constexpr std::size_t kLargestFile = 16u << 20;

// Anything but a regular file (a FIFO, a device, a folder), named directly or through a link, is no settings
// file: opened without blocking, so a FIFO with no writer cannot hold the start, and said once per process.
void SayNotRegularOnce(const std::string& path) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "Purgo: %s is not a regular file; it is neither read nor written as the settings\n",
                 path.c_str());
}

std::optional<std::string> ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SayNotRegularOnce(path);
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kLargestFile) {  // not a settings file of ours; never rewrite it cut short
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

// A write may take only part of the text; the loop goes on with the rest.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

bool MakeFolders(const std::string& folder) {
    std::string partial;
    // Starts at 1 to skip the leading slash. For "/a/b" it makes "/a", then "/a/b"; folders
    // already there are accepted.
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        partial = folder.substr(0, pos);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;  // mkdir said only that something is there
    return false;
}

// One writer at a time reads, changes and replaces the file; the kernel drops the lock if its holder dies. The lock
// is a file of its own beside the settings, 0600: the folder itself (often 0755) any local user could open and
// lock, and so hold every start's options. A holder the lock still cannot be had from (a stuck instance of our
// own) is waited for a bounded time, then the write is refused (EWOULDBLOCK).
int LockFor(int folderFd, const std::string& name, double waitSeconds) {
    const std::string lockName = name + ".lock";
    const int fd =
        ::openat(folderFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return fd;
}

}  // namespace

std::string SettingsPath(std::string_view app) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config != nullptr && config[0] == '/' ? config : HomeDirectory() + "/.config";
    return base + "/" + std::string(app) + "/" + std::string(app) + ".conf";
}

std::optional<std::string> FindSetting(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    for (std::string_view line : Lines(text)) {
        if (const auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            // The first match wins, even when the section or key occurs more than once.
            if (const auto entry = KeyOf(line); entry && SameName(entry->key, key)) return std::string(entry->value);
        }
    }
    return std::nullopt;
}

std::string WithSetting(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    // A line break inside the value would otherwise start a new line, which could be read back as
    // another key or header.
    std::string clean(value);
    for (char& c : clean)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string entry = std::string(key) + "=" + clean;

    std::vector<std::string_view> lines = Lines(text);
    std::optional<std::size_t> keyLine, sectionEnd;  // sectionEnd: after the last non-blank line of the section
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionOf(lines[i])) {
            inSection = SameName(*name, section);
            // The header counts as well, so a section without keys gets its first one right below
            // it.
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines[i]).empty()) sectionEnd = i + 1;
        // Keeps the first match, the one FindSetting returns, so a later read sees the new value.
        if (const auto found = KeyOf(lines[i]); found && SameName(found->key, key) && !keyLine) keyLine = i;
    }
    std::string out;
    auto append = [&out](std::string_view line) {
        out.append(line);
        out.push_back('\n');
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (keyLine && i == *keyLine) {
            append(entry);
            continue;
        }
        append(lines[i]);
        // A new key goes before the blank lines that close its section. With "[A]", "x=1", "",
        // "[B]", sectionEnd is 2 and the entry follows "x=1".
        if (!keyLine && sectionEnd && i + 1 == *sectionEnd) append(entry);
    }
    if (!sectionEnd) {
        // Puts one blank line before a new section. Text of a single line break is tested first,
        // since the comparison needs two characters.
        if (!out.empty() && out != "\n" && out.compare(out.size() - 2, 2, "\n\n") != 0) out.push_back('\n');
        append("[" + std::string(section) + "]");
        append(entry);
    }
    return out;
}

std::optional<std::string> ReadSetting(const std::string& path, std::string_view section, std::string_view key) {
    const auto text = ReadWhole(path);
    if (!text) return std::nullopt;
    return FindSetting(*text, section, key);
}

bool WriteSetting(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
                  double lockWaitSeconds) {
    // A settings file that is a symbolic link (kept with the user's other dotfiles) is written where it points.
    std::string target = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    if (folder.empty() || !MakeFolders(folder)) return false;

    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const int lockFd = LockFor(folderFd, target.substr(target.rfind('/') + 1), lockWaitSeconds);
    if (lockFd < 0) {
        const int why = errno;
        ::close(folderFd);
        errno = why;
        return false;
    }
    bool ok = false;
    int reason = 0;
    const auto old = ReadWhole(target);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists || old) {
        const std::string text = WithSetting(old.value_or(""), section, key, value);
        // Writing back the value the file already holds (the options dialog does so at every start)
        // changes nothing on disk, so it costs no rewrite and no wait for the disk.
        const bool unchanged = exists && text == *old;
        std::string temp = target + ".XXXXXX";
        const int fd = unchanged ? -1 : ::mkstemp(temp.data());
        if (unchanged) {
            ok = true;
        } else if (fd >= 0) {
            ok = ::fchmod(fd, exists ? (st.st_mode & 07777) : 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
            ok = ::close(fd) == 0 && ok;
            ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
            if (!ok) {
                reason = errno;
                ::unlink(temp.c_str());
            }
            ok = ok && ::fsync(folderFd) == 0;  // the rename itself must reach the disk too
        } else {
            reason = errno;
        }
    }
    if (!ok && reason == 0) reason = errno;
    ::close(lockFd);  // also releases the lock
    ::close(folderFd);
    if (!ok) errno = reason;  // why it failed, not what the tidying up after it did
    return ok;
}

}  // namespace qtforms
