#include "preferences/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// When valid is false, value is only a filler 0 and is never compared.
struct ParseCase {
    const char* text;
    bool valid;
    double value;
};

TEST(ParseDecimal, AcceptsPlainDecimalsInAnyLocaleAndRejectsTheRest) {
    // Spaces and tabs around a number are accepted but a newline is not, and 1e400 is refused
    // because it overflows a double.
    const ParseCase cases[] = {
        {"0", true, 0},     {"1", true, 1},         {"2", true, 2},     {"-1", true, -1},   {"+1", true, 1},
        {"1.5", true, 1.5}, {".5", true, 0.5},      {"5.", true, 5},    {"  1  ", true, 1}, {"\t2\t", true, 2},
        {"1e2", true, 100}, {"2.5E-1", true, 0.25}, {"-0", true, 0},    {"007", true, 7},   {"", false, 0},
        {"   ", false, 0},  {"garbage", false, 0},  {"1,5", false, 0},  {"1 2", false, 0},  {"0x10", false, 0},
        {"inf", false, 0},  {"nan", false, 0},      {"1e", false, 0},   {"e1", false, 0},   {".", false, 0},
        {"+-1", false, 0},  {"1e400", false, 0},    {"1.5.", false, 0}, {"1\n", false, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = preferences::ParseDecimal(c.text);
        // ASSERT rather than EXPECT: it leaves the test before an empty optional could be
        // dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(*parsed, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(RoundToInt16, RoundsHalvesToEvenWithinTheSixteenBitRange) {
    const struct {
        double in;
        int out;
    } cases[] = {{1.5, 2}, {2.5, 2}, {0.5, 0}, {-0.5, 0}, {-1.5, -2}, {0.4999, 0}, {32767.4, 32767}, {-32768, -32768}};
    for (const auto& c : cases) {
        const auto r = preferences::RoundToInt16(c.in);
        ASSERT_TRUE(r.has_value()) << c.in;
        EXPECT_EQ(*r, c.out) << c.in;
    }
    // The range applies after rounding: 32767.4 above becomes 32767 and passes, while 32767.5 goes
    // to the even 32768 and is refused.
    for (double out : {32767.5, 32768.0, -32768.6, 1e9, double(NAN)})
        EXPECT_FALSE(preferences::RoundToInt16(out)) << out;
}

}  // namespace
