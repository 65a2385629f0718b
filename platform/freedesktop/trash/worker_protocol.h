#pragma once
// What a volume worker (purgo-trash-worker) tells the process that watches it: one line per record on its
// standard output. Paths are escaped so that any byte but NUL survives a line.
//   hello VERSION                  first, before the place is touched: the worker runs and speaks this version
//   open                           the volume's top directory answered and is the mount named
//   can PATH                       a can was found and is about to be emptied
//   progress DONE TOTAL            entries dealt with so far, of all found in this worker's cans
//   alive                          still working (sent when something moved since the last record)
//   root DEVICE PATH               (locate) the file system and real path of a root path
//   report REMOVED FAILED [PATH]   the end: what EmptyCans reported
//   kept NEWER INFOS               (before the report) entries trashed after the click, young lone .trashinfo files
//   unexamined PATH                a can or place that could not be looked at (before the report counting it)
#include <string>
#include <string_view>

namespace trash::worker {

inline constexpr char kGreeting[] = "hello";
// Changes whenever a record changes: a program and a worker from different builds refuse each other.
inline constexpr int kVersion = 3;

// '%' and newline become %25 and %0A; everything else is kept.
std::string EscapePath(std::string_view path);
std::string UnescapePath(std::string_view escaped);

}  // namespace trash::worker
