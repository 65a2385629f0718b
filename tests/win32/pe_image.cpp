/*
 * Decodes PE program files and version resources from bytes in memory, without calling Windows.
 * The Image constructor reads the headers once and keeps the section list and the addresses of the
 * import and resource tables; Imports and Resource walk those tables on each call, turning image
 * addresses into file offsets with OffsetOf. Integers in the file are read through ReadU16, which
 * throws FormatError past the end. ParseVersion stands apart: it takes bytes such as Resource
 * returns and builds a tree of VersionBlock.
 */
#include "tests/win32/pe_image.h"

#include <fstream>
#include <iterator>

namespace pe {
namespace {

// Positions in the optional header's data directories, eight bytes an entry: entry 1 starts 8
// bytes in, entry 2 starts 16.
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;

std::uint16_t ReadU16(const std::vector<std::uint8_t>& b, std::size_t o) {
    if (o + 2 > b.size()) throw FormatError("read past the end");
    return static_cast<std::uint16_t>(b[o] | (b[o + 1] << 8));
}

std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return static_cast<std::uint32_t>(ReadU16(b, o)) | (static_cast<std::uint32_t>(ReadU16(b, o + 2)) << 16);
}

// Rounds up to a multiple of four: 10 gives 12, and 12 stays 12.
std::size_t Align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Reads one block at offset; returns the offset after it.
std::size_t ParseBlock(const std::vector<std::uint8_t>& d, std::size_t offset, std::size_t limit, VersionBlock& out) {
    const std::uint16_t length = ReadU16(d, offset);
    const std::uint16_t valueLength = ReadU16(d, offset + 2);
    out.type = ReadU16(d, offset + 4);
    const std::size_t end = offset + length;
    // length includes the six header bytes, so a smaller one is damage; refusing it also keeps the
    // child loop below moving forward. limit is the parent's end, or the data size for the root.
    if (length < 6 || end > limit) throw FormatError("version block overruns its parent");
    std::size_t p = offset + 6;
    for (;;) {
        const std::uint16_t c = ReadU16(d, p);
        p += 2;
        if (c == 0) break;
        out.key.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    p = Align4(p);
    // valueLength counts 16-bit units for text and bytes for binary: a text value of length 10
    // takes 20 bytes.
    const std::size_t valueBytes = out.type == 1 ? valueLength * 2u : valueLength;
    if (p + valueBytes > end) throw FormatError("version value overruns its block");
    out.value.assign(d.begin() + static_cast<std::ptrdiff_t>(p),
                     d.begin() + static_cast<std::ptrdiff_t>(p + valueBytes));
    p = Align4(p + valueBytes);
    // Children fill the rest of the block. Fewer than six bytes left cannot hold a header and are
    // ignored.
    while (p + 6 <= end) {
        VersionBlock child;
        p = Align4(ParseBlock(d, p, end, child));
        out.children.push_back(std::move(child));
    }
    return end;
}

}  // namespace

std::string VersionBlock::Text() const {
    std::string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const unsigned c = value[i] | (value[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

// Compares keys exactly, case included, and returns the first match. The pointer leads into
// children, so it is good only while this block lives and its children are unchanged.
const VersionBlock* VersionBlock::Child(const std::string& childKey) const {
    for (const auto& c : children)
        if (c.key == childKey) return &c;
    return nullptr;
}

VersionBlock ParseVersion(const std::vector<std::uint8_t>& data) {
    VersionBlock root;
    ParseBlock(data, 0, data.size(), root);
    return root;
}

Image Image::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FormatError("cannot open " + path);
    return Image(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

Image::Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // The size check comes first so that the four bytes at 0x3C, 60 to 63, are there to read.
    if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') throw FormatError("no MZ header");
    const std::uint32_t pe = U32(0x3C);
    if (U32(pe) != 0x00004550) throw FormatError("no PE signature");
    machine_ = U16(pe + 4);
    const std::uint16_t sectionCount = U16(pe + 6);
    const std::uint16_t optionalSize = U16(pe + 20);
    const std::size_t optional = pe + 24;
    const std::uint16_t magic = U16(optional);
    if (magic != 0x10B && magic != 0x20B) throw FormatError("unknown optional header");
    pe32Plus_ = magic == 0x20B;
    subsystem_ = U16(optional + 68);
    // PE32+ has wider fields ahead of the directories, so they and their count sit 16 bytes
    // further on than in PE32; the subsystem is at 68 in both.
    const std::size_t directories = optional + (pe32Plus_ ? 112 : 96);
    const std::uint32_t directoryCount = U32(optional + (pe32Plus_ ? 108 : 92));
    // A table without a directory entry keeps address 0, which Imports and Resource take as
    // absent.
    if (directoryCount > kImportDirectory) importRva_ = U32(directories + 8 * kImportDirectory);
    if (directoryCount > kResourceDirectory) resourceRva_ = U32(directories + 8 * kResourceDirectory);
    const std::size_t table = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = table + 40u * i;
        // The values follow the member order of Section; in the file each size comes before its
        // address or offset.
        sections_.push_back(Section{U32(s + 12), U32(s + 8), U32(s + 20), U32(s + 16)});
    }
}

std::uint16_t Image::U16(std::size_t offset) const { return ReadU16(bytes_, offset); }
std::uint32_t Image::U32(std::size_t offset) const { return ReadU32(bytes_, offset); }

std::string Image::CString(std::size_t offset) const {
    std::string s;
    for (std::size_t p = offset;; ++p) {
        if (p >= bytes_.size()) throw FormatError("text runs past the end");
        if (bytes_[p] == 0) return s;
        s.push_back(static_cast<char>(bytes_[p]));
    }
}

std::uint32_t Image::OffsetOf(std::uint32_t rva) const {
    for (const auto& s : sections_) {
        const std::uint32_t size = std::max(s.virtualSize, s.rawSize);
        // The last test refuses addresses beyond the bytes stored in the file. With virtualAddress
        // 0x1000, virtualSize 0x800, rawOffset 0x400 and rawSize 0x200, rva 0x1010 gives 0x410,
        // while 0x1300 does not match this section.
        if (rva >= s.virtualAddress && rva < s.virtualAddress + size && rva - s.virtualAddress < s.rawSize)
            return s.rawOffset + (rva - s.virtualAddress);
    }
    throw FormatError("address outside every section");
}

std::vector<Import> Image::Imports() const {
    std::vector<Import> imports;
    if (importRva_ == 0) return imports;
    for (std::uint32_t d = OffsetOf(importRva_);; d += 20) {
        const std::uint32_t lookup = U32(d), nameRva = U32(d + 12), thunks = U32(d + 16);
        if (nameRva == 0 && thunks == 0) break;
        const std::string dll = CString(OffsetOf(nameRva));
        const std::size_t width = pe32Plus_ ? 8 : 4;
        // The lookup table is preferred because binding a program can overwrite its thunks with
        // addresses; where lookup is 0, the thunks are read instead.
        for (std::uint32_t t = OffsetOf(lookup ? lookup : thunks);; t += static_cast<std::uint32_t>(width)) {
            const std::uint32_t low = U32(t);
            const std::uint32_t high = pe32Plus_ ? U32(t + 4) : 0;
            if (low == 0 && high == 0) break;
            const bool byOrdinal = pe32Plus_ ? (high & 0x80000000u) != 0 : (low & 0x80000000u) != 0;
            // Without the ordinal bit, low is the address of a two-byte hint followed by the name,
            // hence the 2.
            imports.push_back(Import{dll, byOrdinal ? std::string() : CString(OffsetOf(low) + 2)});
        }
    }
    return imports;
}

std::optional<std::vector<std::uint8_t>> Image::Resource(std::uint32_t type, std::uint32_t id) const {
    if (resourceRva_ == 0) return std::nullopt;
    const std::uint32_t root = OffsetOf(resourceRva_);
    // Finds the entry with a numeric id in the directory at offset; returns its target (offset, is-directory).
    auto find = [&](std::uint32_t directory,
                    std::optional<std::uint32_t> wanted) -> std::optional<std::pair<std::uint32_t, bool>> {
        const std::uint16_t named = U16(directory + 12), numbered = U16(directory + 14);
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(named + numbered); ++i) {
            const std::uint32_t entry = directory + 16 + 8 * i;
            const std::uint32_t name = U32(entry), target = U32(entry + 4);
            // With a wanted id, entries named by text (top bit set) are passed over; without one,
            // the first entry is taken.
            if (wanted && ((name & 0x80000000u) != 0 || name != *wanted)) continue;
            return std::make_pair(root + (target & 0x7FFFFFFFu), (target & 0x80000000u) != 0);
        }
        return std::nullopt;
    };
    // The levels are type, id and language. The first two must lead to a directory and the last to
    // a data entry; anything else counts as absent, not as damage.
    const auto byType = find(root, type);
    if (!byType || !byType->second) return std::nullopt;
    const auto byId = find(byType->first, id);
    if (!byId || !byId->second) return std::nullopt;
    const auto byLanguage = find(byId->first, std::nullopt);
    if (!byLanguage || byLanguage->second) return std::nullopt;
    // The data entry holds an image address, unlike the directory targets, which count from root,
    // so it has to go through OffsetOf.
    const std::uint32_t dataRva = U32(byLanguage->first), size = U32(byLanguage->first + 4);
    const std::uint32_t offset = OffsetOf(dataRva);
    if (offset + size > bytes_.size()) throw FormatError("resource data past the end");
    return std::vector<std::uint8_t>(bytes_.begin() + offset, bytes_.begin() + offset + size);
}

}  // namespace pe
