/*
 * Turns canvases and icon images into complete BMP and ICO files, held in memory as byte strings.
 * Each encoder appends fields strictly in file order to a Bytes buffer, so sizes and offsets that
 * appear early are computed before the data they describe. The pixel headers all come from
 * BitmapInfoHeader, while the row padding is worked out by each encoder and must agree with the
 * image size passed to that header. Output depends only on the input pixels and palette, with no
 * hash order or clock involved.
 */
#include "encoders.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace gen_assets {
namespace {

// Little-endian byte output.
class Bytes {
public:
    void u8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFFu)); }
    void u16(unsigned v) {
        // Low byte first, whatever the host's byte order: 0x0128 is written as 28 01. u8 masks off
        // the higher bits, so no mask is needed here.
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFFu);
        u16(v >> 16);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void text(std::string_view s) { data_.append(s); }
    std::size_t size() const { return data_.size(); }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

// 40-byte BITMAPINFOHEADER, uncompressed.
void BitmapInfoHeader(Bytes& out, int width, int height, unsigned bitCount, std::uint32_t imageSize,
                      std::uint32_t coloursUsed) {
    out.u32(40);
    out.i32(width);
    // A positive height tells readers that rows run bottom-up, which is why the pixel loops below
    // count y down.
    out.i32(height);
    out.u16(1);  // planes
    out.u16(bitCount);
    out.u32(0);  // BI_RGB
    out.u32(imageSize);
    out.i32(2835);  // 72 dpi, in pixels per metre
    out.i32(2835);
    out.u32(coloursUsed);
    out.u32(0);  // all colours important
}

// One icon image in BMP-in-ICO form: header (height doubled for the two masks),
// palette, 4-bit XOR image, 1-bit AND mask; both bottom-up, rows padded to 4 bytes.
std::string EncodeIconImage(const std::array<Rgb, 16>& palette, const IconImage& image) {
    const int N = image.size;
    // Both row lengths round up to whole 32-bit units. For N = 16 the XOR row is 95 / 32 * 4 = 8
    // bytes and the AND row 47 / 32 * 4 = 4 bytes, so the image size is 12 * 16 = 192.
    const int xorRow = (N * 4 + 31) / 32 * 4;
    const int andRow = (N + 31) / 32 * 4;
    const auto at = [N](int x, int y) { return static_cast<std::size_t>(y * N + x); };
    Bytes out;
    BitmapInfoHeader(out, N, 2 * N, 4, static_cast<std::uint32_t>((xorRow + andRow) * N), 0);
    for (Rgb c : palette) {
        // Palette entries are stored blue, green, red and a zero byte, the reverse of the Rgb
        // member order.
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        out.u8(0);
    }
    for (int y = N - 1; y >= 0; --y) {
        // Two pixels share a byte, the left one in the high nibble. Running to xorRow * 2 rather
        // than N also writes the padding, as index 0.
        for (int x = 0; x < xorRow * 2; x += 2) {
            const unsigned hi = x < N ? image.index[at(x, y)] : 0;
            const unsigned lo = x + 1 < N ? image.index[at(x + 1, y)] : 0;
            out.u8(hi << 4 | lo);
        }
    }
    for (int y = N - 1; y >= 0; --y) {
        for (int x = 0; x < andRow * 8; x += 8) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b) {
                // Padding columns count as transparent, and the x + b >= N test must come first to
                // keep the lookup inside the row. The leftmost pixel ends up in the top bit.
                const bool transparent = x + b >= N || image.transparent[at(x + b, y)];
                bits = bits << 1 | (transparent ? 1u : 0u);
            }
            out.u8(bits);
        }
    }
    return out.str();
}

}  // namespace

std::string Bmp24(const Canvas& c) {
    // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 18 / 4 * 4 =
    // 16 with one padding byte.
    const int row = (c.width() * 3 + 3) / 4 * 4;
    const auto imageSize = static_cast<std::uint32_t>(row * c.height());
    Bytes out;
    out.text("BM");
    out.u32(14 + 40 + imageSize);
    out.u32(0);
    out.u32(14 + 40);
    BitmapInfoHeader(out, c.width(), c.height(), 24, imageSize, 0);
    for (int y = c.height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            out.u8(p.b);
            out.u8(p.g);
            out.u8(p.r);
        }
        for (int pad = c.width() * 3; pad < row; ++pad) out.u8(0);
    }
    return out.str();
}

std::string Bmp8(const Canvas& c) {
    std::map<Rgb, int> counts;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) ++counts[c.at(x, y)];
    }
    std::vector<std::pair<Rgb, int>> byUse(counts.begin(), counts.end());
    // The map lists colours in ascending order and the stable sort keeps that order among equal
    // counts, so the table is the same on every run.
    std::stable_sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (byUse.size() > 256) byUse.resize(256);

    std::map<Rgb, unsigned> indexOf;
    const auto nearest = [&](Rgb p) {
        unsigned best = 0;
        int bestDistance = -1;
        for (unsigned i = 0; i < byUse.size(); ++i) {
            const Rgb q = byUse[i].first;
            const int dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
            const int d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the earlier, at least as frequent entry on a tie. A
            // colour that is in the table has distance 0 and so maps to itself.
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    };

    const int row = (c.width() + 3) / 4 * 4;
    const auto imageSize = static_cast<std::uint32_t>(row * c.height());
    const std::uint32_t headers = 14 + 40 + 256 * 4;
    Bytes out;
    out.text("BM");
    out.u32(headers + imageSize);
    out.u32(0);
    out.u32(headers);
    BitmapInfoHeader(out, c.width(), c.height(), 8, imageSize, 256);
    for (unsigned i = 0; i < 256; ++i) {
        // Unused slots are filled with black, because the header and the pixel offset promise a
        // full 256 entries.
        const Rgb q = i < byUse.size() ? byUse[i].first : Rgb{};
        out.u8(q.b);
        out.u8(q.g);
        out.u8(q.r);
        out.u8(0);
    }
    for (int y = c.height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            // Remembers the answer per colour, so the table is searched once for each distinct
            // colour instead of once per pixel.
            auto [it, added] = indexOf.try_emplace(p, 0);
            if (added) it->second = nearest(p);
            out.u8(it->second);
        }
        for (int pad = c.width(); pad < row; ++pad) out.u8(0);
    }
    return out.str();
}

std::string IcoFile(const std::array<Rgb, 16>& palette, const std::vector<IconImage>& images) {
    std::vector<std::string> encoded;
    for (const IconImage& image : images) encoded.push_back(EncodeIconImage(palette, image));
    Bytes out;
    out.u16(0);  // reserved
    out.u16(1);  // icon
    out.u16(static_cast<unsigned>(images.size()));
    // Image data starts after the 6-byte file header and one 16-byte entry per image: with two
    // images the first lies at 38. Each entry then advances the offset by its image's length, so
    // the data must follow in the same order.
    auto offset = static_cast<std::uint32_t>(6 + images.size() * 16);
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The size field is one byte; u8 would store 256 as 0, which is how ICO writes that size.
        out.u8(static_cast<unsigned>(images[i].size));
        out.u8(static_cast<unsigned>(images[i].size));
        out.u8(16);  // colours
        out.u8(0);
        out.u16(1);  // planes
        out.u16(4);  // bits per pixel
        out.u32(static_cast<std::uint32_t>(encoded[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(encoded[i].size());
    }
    for (const std::string& image : encoded) out.text(image);
    return out.str();
}

}  // namespace gen_assets
