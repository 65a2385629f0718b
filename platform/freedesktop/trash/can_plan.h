#pragma once
// What an emptying takes (EmptyCans, can_emptier.cpp): each can opened and checked to be the one found and the
// user's own, its entries counted and the rules of what may go decided before anything goes. An entry is an item of
// files/ with its .trashinfo; a .trashinfo without its item goes only once it is old enough, and what an earlier
// emptying left in the can's private folder goes too.

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/freedesktop/trash/fd_calls.h"
#include "platform/freedesktop/trash/file_identity.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace trash::emptying {

inline constexpr std::string_view kInfoSuffix = ".trashinfo";
// The can's private folder. A trashed directory is renamed into it, within its own can and so atomically, before
// anything inside it is deleted: the walk holds descriptors of the item's folders, so an item moved away mid-walk
// (restored by a file manager, dragged out, moved by a sync tool) would be emptied at its new place. With the rename
// first, either the restore comes first (the rename then fails and the item is left to it, never counted as removed)
// or the emptying does (the restore then finds nothing to move). The name is the one gvfs keeps for the same purpose:
// file managers and trash tools list only files/ and info/, so nothing in it is ever shown, and whatever an emptying
// left there (a crash, a kill) is emptied by the next one, ours or gvfs's.
inline constexpr char kPrivateFolder[] = "expunged";

// The names a folder held when it was listed, as a bitmap of their hashes (dozens of bits per name, at most 4 MiB):
// a name whose two bits are not both set was certainly not there; one whose bits are set almost certainly was.
class NameSet {
public:
    // folderBytes: the folder's size (st_size), which grows with its entries.
    void Reserve(uint64_t folderBytes) {
        size_t bits = size_t{1} << 16;
        while (bits < folderBytes * 4 && bits < (size_t{1} << 25)) bits <<= 1;
        bits_.assign(bits / 64, 0);
    }
    // Each name sets two bits, from the two halves of its hash: with dozens of bits per name, a name not added
    // finds both set about once in a thousand.
    void Add(std::string_view name) {
        if (bits_.empty()) return;
        const uint64_t hash = Hash(name);
        Set(hash);
        Set(hash >> 32);
    }
    bool MayHold(std::string_view name) const {
        if (bits_.empty()) return false;
        const uint64_t hash = Hash(name);
        return IsSet(hash) && IsSet(hash >> 32);
    }

private:
    static uint64_t Hash(std::string_view name) {  // FNV-1a
        uint64_t hash = 14695981039346656037ull;
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash ^ (hash >> 29);
    }
    void Set(uint64_t hash) {
        const uint64_t bit = hash & (bits_.size() * 64 - 1);
        bits_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    bool IsSet(uint64_t hash) const {
        const uint64_t bit = hash & (bits_.size() * 64 - 1);
        return (bits_[bit / 64] >> (bit % 64)) & 1;
    }
    std::vector<uint64_t> bits_;
};

struct OpenedCan {
    std::string path;
    UniqueFd canFd;
    UniqueFd filesFd;
    UniqueFd infoFd;
    UniqueFd privateFd;  // kPrivateFolder, when it exists or was needed; invalid otherwise
    FileIdentity volume;
    time_t started = 0;     // when the emptying was asked for, by the volume's clock
    uint64_t items = 0;     // entries of files/ when counted
    uint64_t orphans = 0;   // .trashinfo files without an item when counted, old enough to go
    time_t orphansNow = 0;  // the volume's clock their age was taken by
    // Every .trashinfo then was at least as old as the click: no item counted can have been trashed after it.
    bool olderThanClick = false;
    NameSet listed;  // the names of files/ when counted
};

// A job is what an earlier emptying left in the private folder; the items of files/ are streamed (ItemStream).
enum class JobKind : uint8_t {
    Leftover,          // in the private folder: what an earlier emptying did not finish
    LeftoverWithInfo,  // and the .trashinfo it had taken aside with it
};

struct Job {
    uint32_t can;
    JobKind kind;
    unsigned char type;  // d_type of the entry
    size_t name;         // offset of the NUL-terminated name in Plan::names
};

struct Plan {
    std::vector<OpenedCan> cans;
    std::string names;      // the names of jobs, each followed by NUL
    std::vector<Job> jobs;  // what earlier emptyings left in the private folders; the items of files/ are streamed
    uint64_t failedCans = 0;
    std::string firstFailedCan;
    std::vector<std::string> unexaminedCans;
    time_t started = 0;  // when the emptying was asked for
    uint64_t keptInfoFiles = 0;
};

inline bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The entry's type, found out with a stat when the file system did not say; DT_UNKNOWN when it is gone.
unsigned char KnownType(int directoryFd, const char* name, unsigned char type);

// Written after the emptying was asked for: not part of it (the comparison is in whole seconds).
inline bool IsNewerThan(const struct stat& status, time_t started) { return status.st_ctime > started; }

// A .trashinfo (name in info/, open at infoFd) that stays for its age: younger than the grace a trashing under way
// gets, by the volume's clock now, or written after started.
bool IsNew(int infoFd, const char* name, time_t now, time_t started);

// Opens one can, counts its items and plans what an earlier emptying left in its private folder; false when the
// can itself cannot be used or its files/ or info/ cannot be listed to the end, and then nothing of it is touched.
bool PlanCan(const Can& can, time_t started, Plan& plan);

}  // namespace trash::emptying
