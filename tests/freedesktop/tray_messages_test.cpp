/*
 * Checks, without creating a window, which mouse messages an icon action turns into and how the
 * tip text is cut out of its fixed-size field.
 */
#include "platform/freedesktop/tray_messages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using freedesktop::IconAction;
using freedesktop::MouseMessagesFor;

TEST(TrayMessages, EachClickGivesItsPressAndRelease) {
    struct Case {
        IconAction action;
        std::vector<std::uint32_t> messages;
    };
    // A double click opens with 0x203 but ends in the same 0x202 as a single press.
    const Case cases[] = {
        {IconAction::Press, {0x201, 0x202}},
        {IconAction::DoubleClick, {0x203, 0x202}},
        {IconAction::ContextPress, {0x204, 0x205}},
        {IconAction::MiddlePress, {0x207, 0x208}},
    };
    for (const auto& c : cases) EXPECT_EQ(MouseMessagesFor(c.action), c.messages);
}

TEST(TrayMessages, TheTipEndsAtTheFirstNulWithinItsField) {
    shell::NotifyIconDataA record{};
    // Ten bytes take in the NUL and the junk behind it, so reading past the NUL would show.
    std::memcpy(record.szTip, "Click\0junk", 10);
    EXPECT_EQ(freedesktop::TipText(record), "Click");

    std::memset(record.szTip, 'x', sizeof record.szTip);  // no NUL at all: the whole field, nothing beyond
    // A distinct first character proves the text starts at the field's beginning.
    record.szTip[0] = 'A';
    const std::string full = freedesktop::TipText(record);
    EXPECT_EQ(full.size(), 64u);
    EXPECT_EQ(full.front(), 'A');

    std::memset(record.szTip, 0, sizeof record.szTip);
    EXPECT_EQ(freedesktop::TipText(record), "");
}

}  // namespace
