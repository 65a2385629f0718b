#include "platform/freedesktop/trash/trashrc_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"

namespace trash {
namespace {

constexpr std::string_view kGroup = "[Status]";
constexpr std::string_view kLine = "Empty=true";

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Matches on the key alone, whatever the value: "Empty = false" counts, while a line without '='
// does not.
bool IsEmptyKey(std::string_view line) {
    size_t equals = line.find('=');
    return equals != std::string_view::npos && Trimmed(line.substr(0, equals)) == "Empty";
}

// The text with [Status] Empty=true, everything else as it was.
std::string WithEmptyStatus(const std::string& text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(std::string_view(text).substr(start, end - start));
        // Steps past the newline, so text ending in one yields no extra empty line at the end.
        start = end + 1;
    }
    std::string out;
    bool inStatus = false;
    bool sawStatus = false;
    bool set = false;
    for (std::string_view line : lines) {
        std::string_view bare = Trimmed(line);
        if (!bare.empty() && bare.front() == '[') {
            // Any other header ends the group, so an Empty= key elsewhere is kept.
            inStatus = bare == kGroup;
            sawStatus = sawStatus || inStatus;
        } else if (inStatus && IsEmptyKey(bare)) {
            if (!set) out.append(kLine).push_back('\n');
            set = true;
            continue;
        }
        // Appends the untrimmed line, which keeps indentation and a trailing '\r'.
        out.append(line).push_back('\n');
        if (inStatus && bare == kGroup && !set) {
            // The key comes right after its group's header; any later Empty= line of the group is replaced by it.
            out.append(kLine).push_back('\n');
            set = true;
        }
    }
    if (!sawStatus) {
        // A blank line sets the new group apart from what precedes it: "[A]\n" becomes
        // "[A]\n\n[Status]\nEmpty=true\n".
        if (!out.empty() && out != "\n") out.push_back('\n');
        out.append(kGroup).push_back('\n');
        out.append(kLine).push_back('\n');
    }
    return out;
}

bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t got = write(fd, text.data() + written, text.size() - written);
        if (got < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (got <= 0) return false;
        written += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

std::string TrashrcPath(const Environment& env) {
    if (!env.xdgConfigHome.empty() && env.xdgConfigHome[0] == '/') return env.xdgConfigHome + "/trashrc";
    if (env.home.empty() || env.home[0] != '/') return "";
    return env.home + (env.home.back() == '/' ? "" : "/") + ".config/trashrc";
}

bool MarkTrashEmpty(const std::string& path) {
    if (path.empty()) return false;
    UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat status;
    if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // Only our own: root running with another user's $HOME (sudo -E) would leave that user a trashrc owned by
    // root, which the user's file manager could then no longer write.
    if (status.st_uid != geteuid()) return false;
    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t got = read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(chunk, static_cast<size_t>(got));
    }
    file.reset();
    const std::string updated = WithEmptyStatus(text);
    // A file that ended without a newline gets one; otherwise an unchanged text is not rewritten.
    if (updated == text || updated == text + "\n") return true;

    std::string temporary = path + ".XXXXXX";
    UniqueFd out(mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) return false;
    bool written =
        fchmod(out.get(), status.st_mode & 07777) == 0 && WriteAll(out.get(), updated) && fsync(out.get()) == 0;
    out.reset();
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace trash
