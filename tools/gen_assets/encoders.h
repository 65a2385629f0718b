#pragma once
// The file formats the pictures are written in: uncompressed BMP (24-bit and 8-bit) and ICO.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace gen_assets {

// One image of an icon file: a 16-colour palette index and a transparency bit per pixel, top row first.
struct IconImage {
    int size = 0;                   // width and height in pixels
    std::vector<unsigned> index;    // size * size palette indexes
    std::vector<bool> transparent;  // size * size: the AND mask
};

// A 24-bit BMP of the canvas.
std::string Bmp24(const Canvas& c);
// An 8-bit BMP of the canvas: the most used colours (ties broken by value) form the table; the
// rare anti-aliasing blends beyond 256 map to their nearest table entry.
std::string Bmp8(const Canvas& c);
// An ICO file of 4-bit images sharing one palette, in the order given.
std::string IcoFile(const std::array<Rgb, 16>& palette, const std::vector<IconImage>& images);

}  // namespace gen_assets
