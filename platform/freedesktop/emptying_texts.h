#pragma once
// The words of the Trash-emptying windows, built from numbers and paths. No toolkit types,
// so every wording can be checked alone.
#include <cstdint>
#include <string>

#include "platform/freedesktop/trash/trash_engine.h"

namespace freedesktop {

inline constexpr char kEmptyingTitle[] = "Emptying Trash";
inline constexpr char kEmptyingHeading[] = "Emptying the Trash\u2026";
inline constexpr char kConfirmTitle[] = "Empty Trash";
inline constexpr char kFailureTitle[] = "Empty Trash";

// The digits of n in groups of three separated by commas: 1234567 -> "1,234,567".
std::string GroupDigits(std::uint64_t n);
// The count line under the heading: "1,234 of 1,000,000 items" ("1 of 1 item" for a single one).
std::string ProgressLine(trash::Progress progress);
// The question asked before emptying: every can, or (rootPath not null) the cans of the volume holding rootPath.
std::string ConfirmQuestion(const char* rootPath);
// What the user is told when entries stayed behind: the count, then the first path on its own line
// (shortened in the middle when longer than maxPathBytes); just the count when no path is known; then the
// places that could not be examined, if any, a few by name; then, after a cancel that left something, that the
// emptying was cancelled, how many items it left and the places it did not empty to the end. "" when nothing failed
// and no cancel left anything.
std::string FailureMessage(const trash::Report& report, std::size_t maxPathBytes = 240);

}  // namespace freedesktop
