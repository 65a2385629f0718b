/*
 * Builds the English wording of the Trash-emptying windows from counts, paths and a report. The
 * functions keep no state and only return new strings, so they can be called in any order. The
 * failure text is put together from the count, the first failed path and the unexamined places,
 * with long paths cut in the middle and large counts grouped.
 */
#include "platform/freedesktop/emptying_texts.h"

namespace freedesktop {
namespace {

const char* Items(std::uint64_t n) { return n == 1 ? "item" : "items"; }

// Keeps the start and the end of a long path (the end names the file); cuts only between UTF-8 characters.
std::string ShortenMiddle(const std::string& path, std::size_t maxBytes) {
    if (path.size() <= maxBytes || maxBytes < 8) return path;
    // UTF-8 continuation bytes have the form 10xxxxxx; a cut in front of one would split a
    // character.
    auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80; };
    // With maxBytes 240 the head gets 80 bytes and the tail 159. The loops move the head's end
    // back and the tail's start forward, so a split character is dropped whole.
    std::size_t headEnd = maxBytes / 3;
    while (headEnd > 0 && isContinuation(headEnd)) --headEnd;
    std::size_t tailStart = path.size() - (maxBytes - maxBytes / 3 - 1);
    while (tailStart < path.size() && isContinuation(tailStart)) ++tailStart;
    return path.substr(0, headEnd) + "\u2026" + path.substr(tailStart);
}

// The places whose Trash stopped answering or could not be looked at, a few of them by name.
std::string NotExaminedLines(const std::vector<std::string>& places, std::size_t maxPathBytes) {
    constexpr std::size_t kNamed = 3;
    if (places.empty()) return "";
    std::string text = places.size() == 1 ? "\n\nThe Trash here did not answer or could not be examined:"
                                          : "\n\nThe Trash in these places did not answer or could not be examined:";
    for (std::size_t i = 0; i < places.size() && i < kNamed; ++i) text += "\n" + ShortenMiddle(places[i], maxPathBytes);
    // Five places give three names and "and 2 more".
    if (places.size() > kNamed) text += "\nand " + GroupDigits(places.size() - kNamed) + " more";
    return text;
}

}  // namespace

std::string GroupDigits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string ProgressLine(trash::Progress progress) {
    // The noun follows the total, not the done count: "0 of 1 item".
    return GroupDigits(progress.done) + " of " + GroupDigits(progress.total) + " " + Items(progress.total);
}

std::string ConfirmQuestion(const char* rootPath) {
    if (rootPath == nullptr) return "Permanently delete all items in the Trash?";
    return std::string("Permanently delete all items in the Trash of the volume holding ") + rootPath + "?";
}

std::string FailureMessage(const trash::Report& report, std::size_t maxPathBytes) {
    // Unexamined places are mentioned only alongside a non-zero failure count.
    if (report.failedEntries == 0) return "";
    std::string text = report.failedEntries == 1
                           ? std::string("1 item could not be deleted from the Trash")
                           : GroupDigits(report.failedEntries) + " items could not be deleted from the Trash";
    if (report.firstFailedPath.empty()) {
        text += ".";
    } else {
        text += report.failedEntries == 1 ? ":\n" : ", the first of them:\n";
        text += ShortenMiddle(report.firstFailedPath, maxPathBytes);
    }
    return text + NotExaminedLines(report.notExamined, maxPathBytes);
}

}  // namespace freedesktop
