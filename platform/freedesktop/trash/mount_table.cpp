/*
 * Turns the text of a mountinfo file into MountEntry values. ReadMountInfo collects the whole
 * file, ParseMountInfo cuts it into lines, and ParseLine splits a line into fields and decodes the
 * paths, so a malformed line costs only its own entry. IsPseudoFileSystem stands apart and judges
 * a file system type by a fixed list.
 */
#include "platform/freedesktop/trash/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/freedesktop/trash/fd_calls.h"

namespace trash {
namespace {

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// Splits on single spaces; mountinfo never has empty fields because spaces inside them are escaped.
std::vector<std::string_view> SplitFields(std::string_view line) {
    // The views point into the caller's text and hold no copy, so they must not outlive it.
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool ParseDevice(std::string_view text, unsigned* major, unsigned* minor) {
    size_t colon = text.find(':');
    // Both sides need at least one digit: "8:1" gives 8 and 1, while ":1" and "8:" are refused. A
    // second colon fails the digit check below.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    unsigned values[2] = {0, 0};
    std::string_view parts[2] = {text.substr(0, colon), text.substr(colon + 1)};
    for (int i = 0; i < 2; ++i) {
        for (char c : parts[i]) {
            if (c < '0' || c > '9') return false;
            values[i] = values[i] * 10 + static_cast<unsigned>(c - '0');
        }
    }
    *major = values[0];
    *minor = values[1];
    return true;
}

bool ParseLine(std::string_view line, MountEntry* entry) {
    // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
    std::vector<std::string_view> fields = SplitFields(line);
    // Six fixed fields, the "-" and the three fields after it make ten, the least a line can have.
    if (fields.size() < 10) return false;
    // The number of optional fields varies, so the "-" has to be searched for. With one optional
    // field it is at index 7, the type at 8 and the source at 9.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // Also refuses a line without "-", where separator has run to fields.size().
    if (separator + 2 >= fields.size()) return false;
    if (!ParseDevice(fields[2], &entry->major, &entry->minor)) return false;
    entry->mountId = 0;
    for (char c : fields[0]) {
        if (c < '0' || c > '9') return false;
        entry->mountId = entry->mountId * 10 + static_cast<uint64_t>(c - '0');
    }
    // Decoded only after the split; an escaped space turned back earlier would cut a path into two
    // fields.
    entry->root = DecodeMountField(fields[3]);
    entry->mountPoint = DecodeMountField(fields[4]);
    entry->fsType = std::string(fields[separator + 1]);
    entry->source = DecodeMountField(fields[separator + 2]);
    return true;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
            IsOctalDigit(field[i + 3])) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value));
            // The loop's own ++i steps over the fourth character. Decoded bytes are not looked at
            // again, so \134040 becomes the literal text \040.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string_view::npos) end = text.size();
        MountEntry entry;
        if (ParseLine(text.substr(start, end - start), &entry)) mounts.push_back(std::move(entry));
        start = end + 1;
    }
    return mounts;
}

bool ReadMountInfo(const std::string& path, std::vector<MountEntry>* mounts) {
    mounts->clear();
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    std::string text;
    std::array<char, 16384> chunk;
    for (;;) {
        ssize_t got = read(fd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A failure midway drops the text read so far; mounts was cleared at the start, so the
            // caller never gets a partial list.
            if (got < 0) return false;
            break;
        }
        text.append(chunk.data(), static_cast<size_t>(got));
    }
    *mounts = ParseMountInfo(text);
    return true;
}

bool IsPseudoFileSystem(std::string_view fsType) {
    // Kernel interfaces and automount triggers: no user can keep files there, and some of them
    // (autofs) would mount something just because we looked. gvfsd-fuse and the document portal are views
    // of storage that is reached (and trashed) elsewhere. tmpfs and ramfs are real storage and stay.
    static constexpr std::string_view kPseudo[] = {
        "proc",       "sysfs",           "devpts",      "devtmpfs",     "cgroup", "cgroup2",     "securityfs",
        "debugfs",    "tracefs",         "pstore",      "bpf",          "mqueue", "hugetlbfs",   "configfs",
        "fusectl",    "binfmt_misc",     "autofs",      "efivarfs",     "nsfs",   "rpc_pipefs",  "selinuxfs",
        "nfsd",       "sockfs",          "pipefs",      "anon_inodefs", "xenfs",  "rdma_cgroup", "smackfs",
        "apparmorfs", "fuse.gvfsd-fuse", "fuse.portal",
    };
    // The whole name must match: "fuse.portal" is listed, but another "fuse." type is not taken
    // for a pseudo file system.
    for (std::string_view pseudo : kPseudo) {
        if (fsType == pseudo) return true;
    }
    return false;
}

}  // namespace trash
