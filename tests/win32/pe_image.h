#pragma once
// A reader of Windows program files (PE): the headers, the imported functions and the
// resources, enough to check what a built program carries. Works on any host.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Import {
    std::string dll;       // as written in the file
    std::string function;  // empty when imported by ordinal
};

// One node of a version resource: key, value bytes and children.
struct VersionBlock {
    std::string key;
    std::uint16_t type = 0;  // 1 text, 0 binary
    std::vector<std::uint8_t> value;
    std::vector<VersionBlock> children;

    // The value as text (type 1, UTF-16 to ASCII-only text, up to its NUL).
    std::string Text() const;
    // The child with that key, or nullptr.
    const VersionBlock* Child(const std::string& childKey) const;
};

class Image {
public:
    // Reads the file; a file that is not a PE image throws FormatError.
    explicit Image(std::vector<std::uint8_t> bytes);
    static Image FromFile(const std::string& path);

    std::uint16_t Machine() const { return machine_; }
    bool IsPe32Plus() const { return pe32Plus_; }
    std::uint16_t Subsystem() const { return subsystem_; }

    // Every imported function, in file order; throws FormatError when the table is damaged.
    std::vector<Import> Imports() const;
    // The data of the resource type/id in its first language, or nothing when absent.
    std::optional<std::vector<std::uint8_t>> Resource(std::uint32_t type, std::uint32_t id) const;

private:
    std::uint32_t OffsetOf(std::uint32_t rva) const;  // throws FormatError outside every section
    std::uint16_t U16(std::size_t offset) const;
    std::uint32_t U32(std::size_t offset) const;
    std::string CString(std::size_t offset) const;

    struct Section {
        std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Section> sections_;
    std::uint16_t machine_ = 0;
    bool pe32Plus_ = false;
    std::uint16_t subsystem_ = 0;
    std::uint32_t importRva_ = 0, resourceRva_ = 0;
};

// Parses a version resource (VS_VERSIONINFO) into its tree; throws FormatError when damaged.
VersionBlock ParseVersion(const std::vector<std::uint8_t>& data);

}  // namespace pe
