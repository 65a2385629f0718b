/*
 * Builds the English sentences of the emptying windows as plain strings from a trash::Progress, a
 * trash::Report or a path. It keeps no state, so its functions can be called in any order.
 * FailureMessage puts the longest text together: failures first, then the places not examined,
 * then what a cancel left. PlaceLines and CancelledLines supply those later parts, while
 * GroupDigits and ShortenMiddle format the numbers and paths inside them.
 */
#include "platform/freedesktop/emptying_texts.h"

namespace freedesktop {
namespace {

const char* Items(std::uint64_t n) { return n == 1 ? "item" : "items"; }

// Keeps the start and the end of a long path (the end names the file); cuts only between UTF-8 characters.
std::string ShortenMiddle(const std::string& path, std::size_t maxBytes) {
    // A limit under 8 gives the path back whole, however long it is.
    if (path.size() <= maxBytes || maxBytes < 8) return path;
    auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
    // With maxBytes 240 the head gets the first 80 bytes and the tail the last 159. Where a cut
    // falls inside a character, the head steps back and the tail steps forward, so that character
    // is dropped rather than split.
    std::size_t headEnd = maxBytes / 3;
    while (headEnd > 0 && isContinuation(headEnd)) --headEnd;
    std::size_t tailStart = path.size() - (maxBytes - maxBytes / 3 - 1);
    while (tailStart < path.size() && isContinuation(tailStart)) ++tailStart;
    return path.substr(0, headEnd) + "\u2026" + path.substr(tailStart);
}

// A heading for one place or for several, then a few of them by name.
std::string PlaceLines(const std::vector<std::string>& places, const char* one, const char* several,
                       std::size_t maxPathBytes) {
    constexpr std::size_t kNamed = 3;
    if (places.empty()) return "";
    std::string text = places.size() == 1 ? one : several;
    for (std::size_t i = 0; i < places.size() && i < kNamed; ++i) text += "\n" + ShortenMiddle(places[i], maxPathBytes);
    // Five places give three names, then "and 2 more".
    if (places.size() > kNamed) text += "\nand " + GroupDigits(places.size() - kNamed) + " more";
    return text;
}

// What a cancel left: how many items stayed, and the places not emptied to the end.
std::string CancelledLines(const trash::Report& report, std::size_t maxPathBytes) {
    std::string text = "The emptying was cancelled";
    if (report.stoppedEntries > 0) {
        text += report.stoppedEntries == 1 ? ": 1 item stays in the Trash"
                                           : ": " + GroupDigits(report.stoppedEntries) + " items stay in the Trash";
    }
    return text + "." +
           PlaceLines(report.notReached, "\n\nThe Trash here was not emptied to the end:",
                      "\n\nThe Trash in these places was not emptied to the end:", maxPathBytes);
}

}  // namespace

std::string GroupDigits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so a new comma never shifts a position still to be used: 1234567
    // becomes 1234,567 at index 4, then 1,234,567 at index 1.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string ProgressLine(trash::Progress progress) {
    // The noun follows the total, not the part done: "1 of 2 items".
    return GroupDigits(progress.done) + " of " + GroupDigits(progress.total) + " " + Items(progress.total);
}

std::string ConfirmQuestion(const char* rootPath) {
    if (rootPath == nullptr) return "Permanently delete all items in the Trash?";
    return std::string("Permanently delete all items in the Trash of the volume holding ") + rootPath + "?";
}

std::string FailureMessage(const trash::Report& report, std::size_t maxPathBytes) {
    // Without a failed entry the text is about the cancel alone, or empty; notExamined is read
    // only past this point.
    if (report.failedEntries == 0) return report.cancelled ? CancelledLines(report, maxPathBytes) : "";
    std::string text = report.failedEntries == 1
                           ? std::string("1 item could not be deleted from the Trash")
                           : GroupDigits(report.failedEntries) + " items could not be deleted from the Trash";
    if (report.firstFailedPath.empty()) {
        text += ".";
    } else {
        text += report.failedEntries == 1 ? ":\n" : ", the first of them:\n";
        text += ShortenMiddle(report.firstFailedPath, maxPathBytes);
    }
    text += PlaceLines(report.notExamined, "\n\nThe Trash here did not answer or could not be examined:",
                       "\n\nThe Trash in these places did not answer or could not be examined:", maxPathBytes);
    return report.cancelled ? text + "\n\n" + CancelledLines(report, maxPathBytes) : text;
}

}  // namespace freedesktop
