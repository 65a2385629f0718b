// What a screen reader finds in the progress window: a window named by its caption that describes how far
// the emptying is, and a read-only bar named "Emptying the Trash…" that says the same; it offers no value to
// change (Qt's AT-SPI bridge would list Increase and Decrease actions for one).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QProgressBar>
#include <optional>

#include "platform/freedesktop/emptying_dialogs.h"

namespace {

TEST(ProgressWindowAccessibility, TheBarIsNamedReadOnlyAndTellsHowFarAtEveryStage) {
    freedesktop::EmptyingProgressWindow window;
    auto* bar = window.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    struct Stage {
        std::optional<trash::Progress> progress;
        const char* description;
    } stages[] = {
        {std::nullopt, "Counting the items\u2026"},
        {trash::Progress{0, 0}, "0 of 0 items"},
        {trash::Progress{3, 7}, "3 of 7 items"},
        {trash::Progress{7, 7}, "7 of 7 items"},
    };
    for (const Stage& s : stages) {
        window.ShowProgress(s.progress);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ProgressBar);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("Emptying the Trash\u2026"));
        EXPECT_EQ(a->valueInterface(), nullptr);
        EXPECT_TRUE(a->state().readOnly);
        EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(s.description));
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
        EXPECT_EQ(top->text(QAccessible::Name), QStringLiteral("Emptying Trash"));
        EXPECT_EQ(top->text(QAccessible::Description), QString::fromUtf8(s.description));
    }
}

}  // namespace
