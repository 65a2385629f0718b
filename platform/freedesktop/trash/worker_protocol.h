#pragma once
// The protocol between the program and a volume worker (purgo-trash-worker): the place it is started for, on its
// command line, and what it tells the process that watches it.
//
// The place: one argument each field, written and read only through FormatPlace and ParsePlace (an argument holds
// any byte but NUL, so paths go as they are).
//   locate ROOTPATH                                               the file system and real path of a root path
//   home UID DEVICE STARTED HOME XDG_DATA_HOME                    the home trash
//   volume UID DEVICE STARTED (MOUNTID MAJOR MINOR MOUNTPOINT)... one file system, at the first of its mount lines
//                                                                 that is still that mount
// DEVICE keeps only the cans on that file system (st_dev in decimal); "-" keeps all. STARTED is when the emptying
// was asked for (seconds since the epoch): what was trashed after it stays.
//
// What it tells: one record per line on its standard output, written and read only through FormatRecord and
// ParseRecord. Paths are escaped so that any byte but NUL survives a line.
//   hello VERSION                  first, before the place is touched: the worker runs and speaks this version
//   open                           the volume's top directory answered and is the mount named
//   can PATH                       a can was found and is about to be emptied
//   progress DONE TOTAL REMOVED    entries dealt with so far, of all found in this worker's cans, and of them removed
//   alive                          still working (sent when one of its system calls returned since the last)
//   root DEVICE PATH               (locate) the file system and real path of a root path
//   unexamined PATH                a can or place that could not be looked at (before the report counting it)
//   kept NEWER INFOS MOVED STOPPED (before the report) entries trashed after the click, young lone .trashinfo files,
//                                  items moved out of files/ before they were taken, entries left by a stop
//   report REMOVED FAILED [PATH]   the end: what EmptyCans reported, with the first item that stayed
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/freedesktop/trash/mount_table.h"
#include "platform/freedesktop/trash/trash_engine.h"

namespace trash::worker {

// What a worker is started for; only the fields of its kind are written and read.
struct Place {
    enum class Kind { Locate, Home, Volume };
    Kind kind = Kind::Home;
    std::string rootPath;            // Locate
    uid_t uid = 0;                   // Home, Volume: whose cans
    std::optional<dev_t> device;     // Home, Volume: only the cans on this file system; none for all
    time_t started = 0;              // Home, Volume: when the emptying was asked for
    std::string home;                // Home: $HOME
    std::string xdgDataHome;         // Home: $XDG_DATA_HOME as the program has it ("" for none)
    std::vector<MountEntry> mounts;  // Volume: the file system's mount lines in table order; mountId, major, minor and
                                     // mountPoint are written, the rest stays empty
};

// The worker's arguments for place, after its program name; never fails.
std::vector<std::string> FormatPlace(const Place& place);

// Reads a worker's arguments (after its program name) into *place; false for arguments that name no place (unknown
// kind, a field missing, malformed or too many), and then *place is unspecified.
bool ParsePlace(const std::vector<std::string_view>& arguments, Place* place);

// Changes whenever a record or the place changes: a program and a worker from different builds refuse each other.
inline constexpr uint64_t kVersion = 6;

enum class Verb { Hello, Open, Can, Progress, Alive, Root, Unexamined, Kept, Report };

// One record; only the fields of its verb are written and read, the rest stay as they are.
struct Record {
    explicit Record(Verb what = Verb::Alive) : verb(what) {}

    Verb verb;
    uint64_t version = 0;  // Hello
    uint64_t done = 0;     // Progress
    uint64_t total = 0;    // Progress
    uint64_t device = 0;   // Root: st_dev
    uint64_t removed = 0;  // Progress, Report
    uint64_t failed = 0;   // Report
    uint64_t newer = 0;    // Kept
    uint64_t lone = 0;     // Kept
    uint64_t moved = 0;    // Kept
    uint64_t stopped = 0;  // Kept
    std::string path;      // Can, Root, Unexamined; Report ("" for none)
};

// The line for a record, without its newline; never fails.
std::string FormatRecord(const Record& record);

// Reads one line (without its newline) into *record; false for a line that is no record of this version
// (unknown verb, missing or malformed field), and then *record is unspecified.
bool ParseRecord(std::string_view line, Record* record);

// The records that end a worker's run for what its emptying reported: an unexamined record for each place of
// notExamined, kept when anything was kept, then the report; never fails. notReached and cancelled are not carried
// (a worker's stop is told by its stopped entries).
std::vector<Record> EndRecords(const Report& report);

// Takes a record of a worker's end (Unexamined, Kept, Report) into *report; false, with *report unchanged, for a
// record of another verb.
bool TakeEnd(const Record& record, Report* report);

// '%' and newline become %25 and %0A; everything else is kept.
std::string EscapePath(std::string_view path);
std::string UnescapePath(std::string_view escaped);

}  // namespace trash::worker
