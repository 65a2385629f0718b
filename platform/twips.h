#pragma once
// Shared by the back ends: the screen's twips-per-pixel factor.
#include <cmath>

namespace forms {

// Twips per pixel for a screen of the given dots per inch, rounded to a multiple of 1/64.
// With at most 14 significant bits, any 10-bit message number times the factor is exact
// in single precision, so dividing the reported X by the same factor gives the number back.
inline float TwipsPerPixelForDpi(double dpi) {
    if (!(dpi > 0)) dpi = 96;
    const double exact = 1440.0 / dpi;
    double quantized = std::round(exact * 64.0) / 64.0;
    if (quantized < 1.0 / 64.0) quantized = 1.0 / 64.0;
    return static_cast<float>(quantized);
}

}  // namespace forms
