// The splash picture.
#include <array>
#include <cmath>
#include <utility>

#include "art.h"
#include "bin.h"
#include "lettering.h"

namespace gen_assets {
namespace {
constexpr int splashWidth = 286, splashHeight = 186;
}  // namespace

Canvas DrawSplash() {
    const Rgb skyTop = FromHex(0xF4FAFE), skyBottom = FromHex(0xCFE8F7);
    Canvas c(splashWidth, splashHeight, skyTop);
    c.fillWith(Rect(0, 0, splashWidth, splashHeight), VerticalGradient(skyTop, skyBottom, 0, splashHeight - 1));

    // A soft hill along the bottom; the build label is drawn over the last rows.
    c.fill(Ellipse(143, 250, 260, 95), FromHex(0xBADDF2));

    // The word and the bin side by side, centred as a group.
    const Face face{37, 11, 52};
    const double base = 124;
    const double binScale = 1.85;
    const double binGap = 14;
    const double binWidth = 26 * binScale;  // the bin's 32-unit box is drawn from x = 3 to 29
    Glyph word = WordPurgo(face, 0, base);
    const double left = std::round((splashWidth - (word.width + binGap + binWidth)) / 2);
    Shape text = Translate(std::move(word.shape), left, 0);
    c.fill(Translate(text, 2.5, 3), FromHex(0x9FC7E0));  // drop shadow
    c.fillWith(text, VerticalGradient(FromHex(0x2A7FBF), FromHex(0x143A5C), static_cast<int>(base - face.capHeight),
                                      static_cast<int>(base)));

    const double binX = left + word.width + binGap - 3 * binScale;
    DrawBin(c, binX, base - 30 * binScale, binScale);

    // Sparkles: the bin has just been emptied.
    const Rgb sparkleColour = FromHex(0xFFFFFF);
    const auto at = [&](double u, double v, double r) {
        c.fill(Sparkle(binX + u * binScale, base + (v - 30) * binScale, r), sparkleColour);
    };
    at(1, 1, 6.5);
    at(-2.5, 7, 3.5);
    at(29.5, 0.5, 4.5);

    // Soap bubbles drifting up in the free space at the top right.
    for (const auto& [x, y, r] : std::array<std::array<double, 3>, 5>{
             {{246, 32, 13}, {212, 18, 7.5}, {277, 44, 5.5}, {189, 41, 4.5}, {222, 51, 3.5}}}) {
        c.fill(Disc(x, y, r), FromHex(0xE4F3FC));
        c.fill(Arc(x, y, r - 0.6, 1.3, 0, 360), FromHex(0x9CCDEB));
        if (r > 4) c.fill(Arc(x, y, r * 0.62, r * 0.16 + 0.6, 100, 55), FromHex(0xFFFFFF));
    }
    return c;
}

}  // namespace gen_assets
