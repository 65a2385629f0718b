// Checks the committed pictures by parsing their bytes: the windows load them
// with fixed expectations (icon sizes, splash dimensions, Kibbo's visible area),
// so a regenerated file that drifts in format must fail here, not on screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#ifndef PURGO_ASSETS_DIR
#error "PURGO_ASSETS_DIR must name the directory holding the generated pictures"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error; the first assertion in each
// test is what reports it.
Bytes readAsset(const std::string& name) {
    std::ifstream in(std::string(PURGO_ASSETS_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// at() throws past the end, so a short file fails the test instead of being read out of bounds.
// Bytes 0x36 0x04 give 0x0436, that is 1078.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }

// Both halves are unsigned, so shifting the upper one into bit 31 is well defined.
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Keeps the sign, because a negative height in a bitmap header means rows stored top-down.
std::int32_t sle32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(le32(b, at)); }

// The fields of a 40-byte BITMAPINFOHEADER starting at `at`.
struct InfoHeader {
    std::uint32_t size;
    std::int32_t width, height;
    std::uint32_t planes, bitCount, compression, coloursUsed;
};

// Offsets 20 to 31, the image size and the resolution, are skipped; the colour count follows at
// 32.
InfoHeader infoHeaderAt(const Bytes& b, std::size_t at) {
    return {le32(b, at),      sle32(b, at + 4), sle32(b, at + 8), le16(b, at + 12),
            le16(b, at + 14), le32(b, at + 16), le32(b, at + 32)};
}

// ---------------------------------------------------------------------------
// Icon

struct IconImageCase {
    int index;
    unsigned side;
    std::uint32_t bytes;
    std::uint32_t offset;
};

// The 6-byte header and two 16-byte directory entries put the first image at 38. The second starts
// at 38 + 744 = 782 and ends at 782 + 296 = 1078, the whole file.
constexpr IconImageCase kIconImages[] = {
    {0, 32, 744, 6 + 2 * 16},
    {1, 16, 296, 6 + 2 * 16 + 744},
};

TEST(IconFile, HasIconHeaderWithTwoImagesAndExactSize) {
    const Bytes ico = readAsset("purgo.ico");
    ASSERT_EQ(ico.size(), 1078u);
    EXPECT_EQ(le16(ico, 0), 0u);  // reserved
    EXPECT_EQ(le16(ico, 2), 1u);  // 1 = icon (2 would be a cursor)
    EXPECT_EQ(le16(ico, 4), 2u);
}

// GoogleTest finds this by argument-dependent lookup and prints a failing case as 32x32 instead of
// raw bytes.
void PrintTo(const IconImageCase& c, std::ostream* os) { *os << c.side << "x" << c.side; }

class IconImage : public testing::TestWithParam<IconImageCase> {};

TEST_P(IconImage, DirectoryEntryAndBitmapHeaderAgree) {
    const IconImageCase c = GetParam();
    const Bytes ico = readAsset("purgo.ico");
    ASSERT_EQ(ico.size(), 1078u);
    // Directory entries follow the 6-byte header, 16 bytes each: index 1 starts at 22.
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(c.index);
    EXPECT_EQ(ico[entry + 0], c.side);
    EXPECT_EQ(ico[entry + 1], c.side);
    EXPECT_EQ(ico[entry + 2], 16u);  // colours
    EXPECT_EQ(ico[entry + 3], 0u);   // reserved
    EXPECT_EQ(le16(ico, entry + 4), 1u);
    EXPECT_EQ(le16(ico, entry + 6), 4u);
    EXPECT_EQ(le32(ico, entry + 8), c.bytes);
    // Fatal on a mismatch, because the bitmap header below is read at this offset.
    ASSERT_EQ(le32(ico, entry + 12), c.offset);
    ASSERT_LE(c.offset + c.bytes, ico.size());

    const InfoHeader h = infoHeaderAt(ico, c.offset);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, static_cast<std::int32_t>(c.side));
    EXPECT_EQ(h.height, static_cast<std::int32_t>(2 * c.side));  // XOR image and AND mask stacked
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bitCount, 4u);
    EXPECT_EQ(h.compression, 0u);
    // Zero means the full palette of the bit depth, which is 16 at 4 bits, so both spellings are
    // accepted.
    EXPECT_TRUE(h.coloursUsed == 0 || h.coloursUsed == 16) << h.coloursUsed;

    // Header, 16-colour table, 4-bit image, 1-bit mask with rows padded to 4 bytes.
    const std::uint32_t andRow = (c.side + 31) / 32 * 4;
    // Side 32: 40 + 64 + 512 + 4 * 32 = 744. Side 16: its 2 mask bytes a row are padded to 4, so
    // 40 + 64 + 128 + 4 * 16 = 296.
    EXPECT_EQ(40 + 16 * 4 + c.side * c.side / 2 + andRow * c.side, c.bytes);
}

TEST_P(IconImage, MaskIsTransparentInCornersAndOpaqueInTheMiddle) {
    const IconImageCase c = GetParam();
    const Bytes ico = readAsset("purgo.ico");
    ASSERT_EQ(ico.size(), 1078u);
    const std::uint32_t andRow = (c.side + 31) / 32 * 4;
    // The mask comes after the header, colour table and 4-bit image; for side 32 that is 38 + 40 +
    // 64 + 512 = 654.
    const std::size_t mask = c.offset + 40 + 16 * 4 + c.side * c.side / 2;
    // Rows are stored bottom-up; bit 7 of a byte is its leftmost pixel; 1 = transparent.
    const auto transparent = [&](unsigned x, unsigned yFromTop) {
        // For side 32 the top row is stored row 31, so pixel (31, 0) is the lowest bit of that
        // row's byte 3.
        const std::size_t row = mask + (c.side - 1 - yFromTop) * andRow;
        return (ico.at(row + x / 8) >> (7 - x % 8) & 1) != 0;
    };
    EXPECT_TRUE(transparent(0, 0));
    EXPECT_TRUE(transparent(c.side - 1, 0));
    EXPECT_FALSE(transparent(c.side / 2, c.side / 2));
}

// Yields names such as Side32; GoogleTest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(Sizes, IconImage, testing::ValuesIn(kIconImages),
                         [](const auto& param) { return "Side" + std::to_string(param.param.side); });

// ---------------------------------------------------------------------------
// Bitmaps

struct BitmapCase {
    const char* file;
    std::int32_t width, height;
    std::uint32_t bitCount;
    std::uint32_t paletteEntries;
    std::uint32_t fileSize;
};

// A splash row is 286 * 3 = 858 bytes, padded to 860, and 54 + 860 * 186 = 160014. A row of 472
// one-byte pixels is already a multiple of 4 and needs no padding.
constexpr BitmapCase kBitmaps[] = {
    {"splash.bmp", 286, 186, 24, 0, 160014},
    {"kibbo.bmp", 472, 142, 8, 256, 14 + 40 + 256 * 4 + 472 * 142},
};

void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.file; }

class Bitmap : public testing::TestWithParam<BitmapCase> {};

TEST_P(Bitmap, IsUncompressedBottomUpWithExpectedLayout) {
    const BitmapCase c = GetParam();
    const Bytes bmp = readAsset(c.file);
    ASSERT_EQ(bmp.size(), c.fileSize);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 10), 14 + 40 + c.paletteEntries * 4);  // pixels follow the colour table

    const InfoHeader h = infoHeaderAt(bmp, 14);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);  // positive: bottom-up
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bitCount, c.bitCount);
    EXPECT_EQ(h.compression, 0u);
    // A count of zero stands for the full palette: 256 entries at 8 bits, none at 24 bits.
    const std::uint32_t impliedEntries = h.coloursUsed != 0 ? h.coloursUsed : (c.bitCount <= 8 ? 1u << c.bitCount : 0u);
    EXPECT_EQ(impliedEntries, c.paletteEntries);

    // Rounds the row's bits up to whole 32-bit units: 286 * 24 = 6864 bits take 215 units, or 860
    // bytes.
    const std::uint32_t row = (static_cast<std::uint32_t>(c.width) * c.bitCount + 31) / 32 * 4;
    EXPECT_EQ(le32(bmp, 10) + row * static_cast<std::uint32_t>(c.height), bmp.size());
}

INSTANTIATE_TEST_SUITE_P(Pictures, Bitmap, testing::ValuesIn(kBitmaps), [](const auto& param) {
    std::string name = param.param.file;
    // Cuts the extension, since a dot is not allowed in a test name.
    return name.substr(0, name.find('.'));
});

// The notice window shows only the top-left 92x140 pixels of Kibbo's picture
// and has a white background, so the figure must lie entirely inside that area.
TEST(KibboPicture, FigureLiesWithinTheVisibleTopLeftArea) {
    const Bytes bmp = readAsset("kibbo.bmp");
    // The loop below indexes without bounds checks and steps 472 bytes a row, so the exact size is
    // required first.
    ASSERT_EQ(bmp.size(), 14u + 40 + 256 * 4 + 472 * 142);
    const std::size_t palette = 14 + 40;
    const std::size_t pixels = le32(bmp, 10);
    // Goes by the colour in the four-byte palette entry, not by a fixed index, so white may sit
    // anywhere in the palette.
    const auto isWhite = [&](std::uint8_t index) {
        const std::size_t e = palette + 4 * std::size_t{index};
        return bmp[e] == 0xFF && bmp[e + 1] == 0xFF && bmp[e + 2] == 0xFF;
    };
    int drawn = 0, strays = 0;
    for (int row = 0; row < 142; ++row) {
        const int y = 141 - row;  // bottom-up
        for (int x = 0; x < 472; ++x) {
            if (isWhite(bmp[pixels + static_cast<std::size_t>(row) * 472 + x])) continue;
            ++drawn;
            if (x >= 92 || y >= 140) {
                // Only the first five strays are listed, to keep a badly misplaced figure from
                // flooding the output; the count below covers the rest.
                if (++strays <= 5) ADD_FAILURE() << "non-white pixel outside the visible area at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(strays, 0);
    // A blank picture would pass the stray check, so more than 3220 pixels, a quarter of the area,
    // must be drawn.
    EXPECT_GT(drawn, 92 * 140 / 4) << "the figure should fill a good part of its area";
}

TEST(IconSvg, StartsWithSvgElementCarryingViewBox) {
    const Bytes svg = readAsset("purgo.svg");
    const std::string text(svg.begin(), svg.end());
    // Searching backwards from position 0 can match only at the start, so even an XML declaration
    // before the element fails.
    ASSERT_EQ(text.rfind("<svg", 0), 0u) << "must start with the <svg element";
    const std::string openTag = text.substr(0, text.find('>'));
    EXPECT_NE(openTag.find("viewBox=\""), std::string::npos);
    EXPECT_NE(openTag.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
}

}  // namespace
