#pragma once
// The trash can as vector art in a 32x32 box: drawn onto canvases at any size
// and written out as the SVG icon, so both always agree.
#include "canvas.h"

namespace gen_assets {

// The trash-can palette, shared by the icon, the splash, Kibbo's bin and the SVG.
namespace bin_colour {
constexpr Rgb outline = FromHex(0x17324D);    // K
constexpr Rgb dark = FromHex(0x1F5F8B);       // D: grooves, shadow under the lid
constexpr Rgb mid = FromHex(0x2E86C1);        // M: body
constexpr Rgb light = FromHex(0x5DADE2);      // L: lid, ridges
constexpr Rgb highlight = FromHex(0xAED6F1);  // H: gloss
}  // namespace bin_colour

// Draws the bin with its 32x32 box placed at (ox, oy), scaled by `scale`.
void DrawBin(Canvas& canvas, double ox, double oy, double scale);

}  // namespace gen_assets
