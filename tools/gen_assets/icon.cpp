// The icon: hand-drawn pixel art, one character per pixel.
//   .  transparent      K  outline      D  dark      M  body
//   L  light            H  highlight
#include <array>
#include <cstddef>
#include <string_view>

#include "art.h"
#include "bin.h"
#include "encoders.h"

namespace gen_assets {
namespace {

template <std::size_t N>
using PixelArt = std::array<std::string_view, N>;

constexpr PixelArt<32> icon32{
    "................................", "............KKKKKKKK............", "...........KLLLLLLLLK...........",
    "...........KLKKKKKKLK...........", "...........KLK....KLK...........", "..KKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    ".KHHHHHHHHHHHHHHHHHHHHHHHHHHHHK.", ".KHLLLLLLLLLLLLLLLLLLLLLLLLLLMK.", ".KLLLLLLLLLLLLLLLLLLLLLLLLLLMMK.",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKK..", "....KDDDDDDDDDDDDDDDDDDDDDDK....", "....KHLMMMMMMMMMMMMMMMMMMMDK....",
    "....KHLMMMMMMMMMMMMMMMMMMMDK....", "....KHLMMMDLMMMDLMMMDLMMMMDK....", "....KHLMMMDLMMMDLMMMDLMMMMDK....",
    "....KHLMMMDLMMMDLMMMDLMMMMDK....", "....KHLMMMDLMMMDLMMMDLMMMMDK....", ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....", ".....KHLMMDLMMMDLMMMDLMMMDK.....", ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....", ".....KHLMMDLMMMDLMMMDLMMMDK.....", ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    "......KHLMDLMMMDLMMMDLMMDK......", "......KHLMDLMMMDLMMMDLMMDK......", "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMDLMMMDLMMMDLMMDK......", "......KHLMDLMMMDLMMMDLMMDK......", "......KHLMMMMMMMMMMMMMMMDK......",
    "......KHLMMMMMMMMMMMMMMMDK......", ".......KKKKKKKKKKKKKKKKKK.......",
};

// Drawn separately rather than scaled down, so the ribs stay one clean pixel.
constexpr PixelArt<16> icon16{
    "................", "......KKKKK.....", "......K...K.....", ".KKKKKKKKKKKKKKK",
    ".KHHLLLLLLLLLLMK", ".KKKKKKKKKKKKKKK", "..KDDDDDDDDDDDK.", "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.", "..KLMDMMDMMDMMK.", "..KLMDMMDMMDMMK.", "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.", "...KLDMMDMMDMK..", "...KLDMMDMMDMK..", "...KKKKKKKKKKK..",
};

template <std::size_t N>
constexpr bool IsSquare(const PixelArt<N>& art) {
    for (std::string_view row : art) {
        if (row.size() != N) return false;
    }
    return true;
}
static_assert(IsSquare(icon32) && IsSquare(icon16), "every icon row must be exactly as wide as the icon is tall");

// The icon's 16 colours: index 0 is what transparent pixels hold (black, so the
// AND/XOR pair leaves the screen untouched), then the bin colours, then the
// rest of the VGA set so the table is a familiar one.
constexpr std::array<Rgb, 16> iconPalette{
    FromHex(0x000000),       FromHex(0x17324D) /*K*/, FromHex(0x1F5F8B) /*D*/, FromHex(0x2E86C1) /*M*/,
    FromHex(0x5DADE2) /*L*/, FromHex(0xAED6F1) /*H*/, FromHex(0x800000),       FromHex(0x008000),
    FromHex(0x808000),       FromHex(0x800080),       FromHex(0x008080),       FromHex(0xC0C0C0),
    FromHex(0x808080),       FromHex(0xFF0000),       FromHex(0xFFFF00),       FromHex(0xFFFFFF),
};
static_assert(iconPalette[1] == bin_colour::outline && iconPalette[2] == bin_colour::dark &&
              iconPalette[3] == bin_colour::mid && iconPalette[4] == bin_colour::light &&
              iconPalette[5] == bin_colour::highlight);

constexpr unsigned IconIndex(char c) {
    switch (c) {
        case 'K':
            return 1;
        case 'D':
            return 2;
        case 'M':
            return 3;
        case 'L':
            return 4;
        case 'H':
            return 5;
        default:
            return 0;
    }
}

template <std::size_t Size>
IconImage Image(const PixelArt<Size>& art) {
    IconImage out;
    out.size = static_cast<int>(Size);
    for (std::string_view row : art) {
        for (char c : row) {
            out.index.push_back(IconIndex(c));
            out.transparent.push_back(c == '.');
        }
    }
    return out;
}

}  // namespace

std::string IconFile() { return IcoFile(iconPalette, {Image(icon32), Image(icon16)}); }

}  // namespace gen_assets
