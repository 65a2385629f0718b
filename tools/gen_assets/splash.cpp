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

Canvas drawSplash() {
    const Rgb skyTop = rgb(0xF4FAFE), skyBottom = rgb(0xCFE8F7);
    Canvas c(splashWidth, splashHeight, skyTop);
    c.fillWith(rect(0, 0, splashWidth, splashHeight), verticalGradient(skyTop, skyBottom, 0, splashHeight - 1));

    // A soft hill along the bottom; the build label is drawn over the last rows.
    c.fill(ellipse(143, 250, 260, 95), rgb(0xBADDF2));

    // The word and the bin side by side, centred as a group.
    const Face face{37, 11, 52};
    const double base = 124;
    const double binScale = 1.85;
    const double binGap = 14;
    const double binWidth = 26 * binScale;  // the bin's 32-unit box is drawn from x = 3 to 29
    Glyph word = wordPurgo(face, 0, base);
    const double left = std::round((splashWidth - (word.width + binGap + binWidth)) / 2);
    Shape text = translate(std::move(word.shape), left, 0);
    c.fill(translate(text, 2.5, 3), rgb(0x9FC7E0));  // drop shadow
    c.fillWith(text, verticalGradient(rgb(0x2A7FBF), rgb(0x143A5C), static_cast<int>(base - face.capHeight),
                                      static_cast<int>(base)));

    const double binX = left + word.width + binGap - 3 * binScale;
    drawBin(c, binX, base - 30 * binScale, binScale);

    // Sparkles: the bin has just been emptied.
    const Rgb sparkleColour = rgb(0xFFFFFF);
    const auto at = [&](double u, double v, double r) {
        c.fill(sparkle(binX + u * binScale, base + (v - 30) * binScale, r), sparkleColour);
    };
    at(1, 1, 6.5);
    at(-2.5, 7, 3.5);
    at(29.5, 0.5, 4.5);

    // Soap bubbles drifting up in the free space at the top right.
    for (const auto& [x, y, r] : std::array<std::array<double, 3>, 5>{
             {{246, 32, 13}, {212, 18, 7.5}, {277, 44, 5.5}, {189, 41, 4.5}, {222, 51, 3.5}}}) {
        c.fill(disc(x, y, r), rgb(0xE4F3FC));
        c.fill(arc(x, y, r - 0.6, 1.3, 0, 360), rgb(0x9CCDEB));
        if (r > 4) c.fill(arc(x, y, r * 0.62, r * 0.16 + 0.6, 100, 55), rgb(0xFFFFFF));
    }
    return c;
}

}  // namespace gen_assets
