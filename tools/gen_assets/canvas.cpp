/*
 * Formats colours as hex text and blends them in integers, with a per-row blend for
 * Canvas::fillWith.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdio>

namespace gen_assets {

std::string HexColour(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

Rgb Lerp(Rgb a, Rgb b, int num, int den) {
    const auto mix = [num, den](int x, int y) {
        // Adding den / 2 rounds to nearest: halfway from 0 to 255 gives 256 / 2 = 128.
        return static_cast<std::uint8_t>((x * (den - num) + y * num + den / 2) / den);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Whole-pixel vertical gradient between two colours over rows top..bottom.
std::function<Rgb(int, int)> VerticalGradient(Rgb top, Rgb bottom, int y0, int y1) {
    // Rows outside y0..y1 take the end colours; y1 must exceed y0.
    return [=](int, int y) { return Lerp(top, bottom, std::clamp(y - y0, 0, y1 - y0), y1 - y0); };
}

}  // namespace gen_assets
