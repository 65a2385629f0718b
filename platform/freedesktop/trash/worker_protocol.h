#pragma once
// What a volume worker (purgo-trash-worker) tells the process that watches it: one record per line on its
// standard output, written and read only through FormatRecord and ParseRecord. Paths are escaped so that any
// byte but NUL survives a line.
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
#include <cstdint>
#include <string>
#include <string_view>

namespace trash::worker {

// Changes whenever a record changes: a program and a worker from different builds refuse each other.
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

// '%' and newline become %25 and %0A; everything else is kept.
std::string EscapePath(std::string_view path);
std::string UnescapePath(std::string_view escaped);

}  // namespace trash::worker
