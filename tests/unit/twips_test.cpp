/*
 * Checks the factor between pixels and twips, 1440 divided by the dpi, so 96 gives 15, and that
 * message numbers survive being multiplied and divided by it.
 */
#include "platform/twips.h"

#include <gtest/gtest.h>

namespace {

TEST(TwipsPerPixel, CommonScreensGiveTheirExactFactor) {
    EXPECT_EQ(forms::TwipsPerPixelForDpi(96), 15.0f);
    EXPECT_EQ(forms::TwipsPerPixelForDpi(120), 12.0f);
    EXPECT_EQ(forms::TwipsPerPixelForDpi(144), 10.0f);
    EXPECT_EQ(forms::TwipsPerPixelForDpi(192), 7.5f);
    // No resolution to divide by: the result is that of 96 dpi.
    EXPECT_EQ(forms::TwipsPerPixelForDpi(0), 15.0f);
}

// Whatever the screen, a message number converted to twips and back is found exactly.
TEST(TwipsPerPixel, MessageNumbersSurviveTheRoundTripAtEveryDpi) {
    // Quarter steps are exact in binary, so the loop does reach 960.
    for (double dpi = 24; dpi <= 960; dpi += 0.25) {
        const float factor = forms::TwipsPerPixelForDpi(dpi);
        for (unsigned message = 0x0200; message <= 0x020E; ++message) {
            const float x = static_cast<float>(message) * factor;
            ASSERT_EQ(x / factor, static_cast<float>(message)) << "dpi " << dpi << " message " << message;
        }
    }
}

}  // namespace
