#include "preferences/preferences.h"

#include "tests/unit/program_test.h"

namespace {

using PreferencesTest = ProgramTest;

// How each kind of reader sees each stored text ("<missing>" stores nothing).
TEST_F(PreferencesTest, EachReaderConvertsStoredTextAsTheTableSays) {
    const struct {
        const char* stored;
        double number;
        bool truth;
        int checkBox;
    } cases[] = {
        {"<missing>", 0, false, 0}, {"0", 0, false, 0},       {"1", 1, true, 1},       {"2", 2, true, 2},
        {"-1", -1, true, 2},        {"1.5", 1.5, true, 2},    {"2.5", 2.5, true, 2},   {"0.4", 0.4, true, 0},
        {"3", 3, true, 2},          {"garbage", 0, false, 0}, {"", 0, false, 0},       {"40000", 40000, true, 2},
        {" 1 ", 1, true, 1},        {"1e9", 1e9, true, 2},    {"-0.5", -0.5, true, 0},
    };
    for (const auto& c : cases) {
        fake::Reset();
        if (std::string(c.stored) != "<missing>") Store("Tray", c.stored);
        EXPECT_EQ(preferences::ReadNumber("Tray"), c.number) << c.stored;
        EXPECT_EQ(preferences::ReadTruth("Tray"), c.truth) << c.stored;
        EXPECT_EQ(preferences::ReadCheckBoxValue("Tray"), c.checkBox) << c.stored;
        EXPECT_TRUE(fake::Calls("SaveSetting").empty()) << "reading never writes";
    }
}

TEST_F(PreferencesTest, EveryReadGoesToTheStoreAndWritesAreDecimalText) {
    Store("Auto", "1");
    EXPECT_TRUE(preferences::ReadTruth("Auto"));
    Store("Auto", "0");
    EXPECT_FALSE(preferences::ReadTruth("Auto"));
    EXPECT_EQ(fake::Calls("GetSetting").size(), 2u);

    preferences::WriteCheckBoxValue("Kibbo", 2);
    EXPECT_EQ(Stored("Kibbo"), "2");
    EXPECT_EQ(fake::State().settings.count("Purgo/Preferences/Kibbo"), 1u);
}

}  // namespace
