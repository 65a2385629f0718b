/*
 * Pins the exact wording of the texts shown about emptying the Trash: grouped numbers, the
 * progress line, the question beforehand and the message afterwards. Each test passes plain values
 * to a function and compares the returned string, so no test needs a display, a real Trash or
 * another test to run first. The message tests build a report by hand and check which paragraphs
 * appear, in which order, and how long lists and long paths are shortened.
 */
#include "platform/freedesktop/emptying_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace freedesktop {
namespace {

// 1000 is the first value that needs a comma; the last case is the largest 64-bit unsigned value,
// whose leading group has two digits.
TEST(EmptyingTexts, GroupsDigitsInThrees) {
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupDigits(c.n), c.text) << c.n;
}

// The noun follows the total, not the count done: 0 of 1 is "item", 0 of 0 is "items".
TEST(EmptyingTexts, ProgressLineCountsItems) {
    const struct {
        trash::Progress progress;
        const char* text;
    } cases[] = {
        {{0, 1}, "0 of 1 item"},
        {{1, 1}, "1 of 1 item"},
        {{0, 0}, "0 of 0 items"},
        {{1234, 1000000}, "1,234 of 1,000,000 items"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.progress), c.text);
}

TEST(EmptyingTexts, QuestionNamesTheVolumeWhenThereIsOne) {
    EXPECT_EQ(ConfirmQuestion(nullptr), "Permanently delete all items in the Trash?");
    EXPECT_EQ(ConfirmQuestion("/media/stick"),
              "Permanently delete all items in the Trash of the volume holding /media/stick?");
}

// The second number of a report is the failure count that the text shows; the first never appears
// in it. With no failure and no place listed, the message is empty. At most three places are
// named: of five, the last two become "and 2 more".
TEST(EmptyingTexts, FailureMessageGivesCountAndFirstPath) {
    const struct {
        trash::Report report;
        const char* text;
    } cases[] = {
        {{5, 0, "", {}}, ""},
        {{0, 1, "/home/u/.local/share/Trash/files/a", {}},
         "1 item could not be deleted from the Trash:\n/home/u/.local/share/Trash/files/a"},
        {{2, 1234, "/m/.Trash-1000/files/b/c", {}},
         "1,234 items could not be deleted from the Trash, the first of them:\n/m/.Trash-1000/files/b/c"},
        {{0, 1, "", {}}, "1 item could not be deleted from the Trash."},
        {{0, 3, "", {}}, "3 items could not be deleted from the Trash."},
        {{4, 1, "", {"/media/u/stick"}},
         "1 item could not be deleted from the Trash.\n\nThe Trash here did not answer or could not be examined:\n"
         "/media/u/stick"},
        {{0, 6, "/h/Trash/files/x", {"/a/.Trash-1000", "/b", "/c", "/d", "/e"}},
         "6 items could not be deleted from the Trash, the first of them:\n/h/Trash/files/x\n\n"
         "The Trash in these places did not answer or could not be examined:\n/a/.Trash-1000\n/b\n/c\nand 2 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureMessage(c.report), c.text);
}

// A cancel is no fault: it is told in words of its own, after any failure, with what it left.
TEST(EmptyingTexts, ACancelIsToldAsSuch) {
    // Sets the fields by name and gives no path of a first failure, so the case that also has a
    // failure expects its sentence without one.
    auto cancelled = [](std::uint64_t failed, std::uint64_t stopped, std::vector<std::string> notReached) {
        trash::Report report;
        report.failedEntries = failed;
        report.stoppedEntries = stopped;
        report.notReached = std::move(notReached);
        report.cancelled = true;
        return report;
    };
    // With nothing left behind the count is dropped, as in the first case; otherwise both noun and
    // verb follow it: "1 item stays", "2,345 items stay".
    const struct {
        trash::Report report;
        const char* text;
    } cases[] = {
        {cancelled(0, 0, {"/h/Trash"}),
         "The emptying was cancelled.\n\nThe Trash here was not emptied to the end:\n/h/Trash"},
        {cancelled(0, 1, {"/h/Trash"}),
         "The emptying was cancelled: 1 item stays in the Trash.\n\nThe Trash here was not emptied to the "
         "end:\n/h/Trash"},
        {cancelled(0, 2345, {"/h/Trash", "/a", "/b", "/c", "/d"}),
         "The emptying was cancelled: 2,345 items stay in the Trash.\n\nThe Trash in these places was not emptied to "
         "the end:\n/h/Trash\n/a\n/b\nand 2 more"},
        {cancelled(1, 3, {"/h/Trash"}),
         "1 item could not be deleted from the Trash.\n\nThe emptying was cancelled: 3 items stay in the Trash.\n\n"
         "The Trash here was not emptied to the end:\n/h/Trash"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureMessage(c.report), c.text);
}

// The path has 521 bytes (7 + 500 + 14) against a limit of 60, so its middle has to go.
TEST(EmptyingTexts, LongPathKeepsItsStartAndItsEnd) {
    const std::string path = "/start/" + std::string(500, 'x') + "/the-file-name";
    const std::string text = FailureMessage({0, 1, path, {}}, 60);
    // The report lists no places, so everything after the first line break is the shortened path.
    const std::string shown = text.substr(text.find('\n') + 1);
    EXPECT_LE(shown.size(), 60u + 2);  // the ellipsis takes three bytes for one character
    EXPECT_EQ(shown.rfind("/start/", 0), 0u);
    EXPECT_NE(shown.find("\u2026"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 14), "/the-file-name");
}

// After the one-byte slash, each character starts at an odd offset. With the ellipsis taken out,
// the rest must still be whole pairs from offset 1 on; half a character left on either side of the
// cut would make a comparison fail.
TEST(EmptyingTexts, LongPathIsNotCutInsideACharacter) {
    std::string path = "/";
    for (int i = 0; i < 200; ++i) path += "\u00e9";  // two bytes each
    const std::string text = FailureMessage({0, 1, path, {}}, 61);
    const std::string shown = text.substr(text.find('\n') + 1);
    const std::string withoutEllipsis = shown.substr(0, shown.find("\u2026")) + shown.substr(shown.find("\u2026") + 3);
    for (std::size_t i = 1; i < withoutEllipsis.size(); i += 2)
        EXPECT_EQ(withoutEllipsis.compare(i, 2, "\u00e9"), 0) << i;
}

}  // namespace
}  // namespace freedesktop
