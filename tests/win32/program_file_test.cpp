// What the built Windows programs carry: file format, subsystem, imports, version and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/win32/resource_ids.h"
#include "tests/win32/pe_image.h"

namespace {

// Resource types as the plain numbers Image::Resource takes. windows.h defines macros with these
// names, so including it above would break these lines.
constexpr std::uint32_t RT_ICON = 3;
constexpr std::uint32_t RT_BITMAP = 2;
constexpr std::uint32_t RT_GROUP_ICON = 14;
constexpr std::uint32_t RT_VERSION = 16;
constexpr std::uint32_t RT_MANIFEST = 24;

struct Program {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    const char* path;
    std::uint16_t machine;
    bool pe32Plus;
};

// GoogleTest prints the parameter with this in its messages; without it, it would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Program& p) { return out << p.label; }

// Each file is read once for all its tests.
const pe::Image& ImageOf(const char* path) {
    // References into a std::map stay valid as it grows, so the fixtures can keep what is returned
    // here. If FromFile throws, nothing is stored and the next test tries the file again.
    static std::map<std::string, pe::Image> images;
    auto it = images.find(path);
    if (it == images.end()) it = images.emplace(path, pe::Image::FromFile(path)).first;
    return it->second;
}

class ProgramFile : public ::testing::TestWithParam<Program> {
protected:
    // Set while the fixture is constructed, so a file that is missing or not a PE image fails each
    // test before its body starts.
    const pe::Image& image = ImageOf(GetParam().path);
};

std::string Lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t o) {
    // at() throws on a resource that is too short, which fails the test instead of reading beyond
    // it. The top byte is widened before the shift to keep it out of an int's sign bit.
    return b.at(o) | (b.at(o + 1) << 8) | (b.at(o + 2) << 16) | (static_cast<std::uint32_t>(b.at(o + 3)) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t o) {
    return static_cast<std::uint16_t>(b.at(o) | (b.at(o + 1) << 8));
}

TEST_P(ProgramFile, IsAWindowsGuiProgramForItsProcessor) {
    EXPECT_EQ(image.Machine(), GetParam().machine);
    EXPECT_EQ(image.IsPe32Plus(), GetParam().pe32Plus);
    EXPECT_EQ(image.Subsystem(), 2) << "the GUI subsystem: no console window";
}

// Libraries named in the import table are loaded before any of the program's code runs. Only the KnownDLLs are
// always taken from the system folder; any other name (version.dll, comctl32.dll) would first be looked for
// beside the program, where a planted copy would run.
TEST_P(ProgramFile, ImportsOnlyKnownDlls) {
    // Names are in lower case to match Lower, since import tables spell them in varying case, such
    // as KERNEL32.dll.
    const std::set<std::string> known = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll"};
    const auto imports = image.Imports();
    // Without this, an empty import list would pass the loop below unnoticed.
    ASSERT_FALSE(imports.empty());
    for (const auto& i : imports) EXPECT_TRUE(known.count(Lower(i.dll))) << i.dll << " is not a KnownDLL";
}

// Functions of libraries loaded from the system folder at run time, and those older Windows lacks (so that the
// program still starts there), are bound by name: each name is in the file as text, none in the import table.
TEST_P(ProgramFile, BindsTheOtherSystemFunctionsByName) {
    std::ifstream in(GetParam().path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto imports = image.Imports();
    for (const char* name : {"SetDefaultDllDirectories", "ChangeWindowMessageFilterEx", "ShutdownBlockReasonCreate",
                             "InitCommonControlsEx", "CoInitializeEx"}) {
        // The added NUL makes the match end where the stored name ends, so a longer name that
        // merely begins with this one does not count.
        EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name << " is not bound by name";
        for (const auto& i : imports) EXPECT_NE(i.function, name) << "imported from " << i.dll;
    }
}

// The manifest: no elevation, the systems it was made for, system DPI awareness, and the classic controls.
TEST_P(ProgramFile, CarriesAManifestForItsSystems) {
    // Id 1 is where Windows looks for the manifest of an executable.
    const auto data = image.Resource(RT_MANIFEST, 1);
    ASSERT_TRUE(data);
    const std::string manifest(data->begin(), data->end());
    const char* expected[] = {
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // Windows 7
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
    };
    // The match is byte for byte: other spacing, quotes or attribute order in the manifest fails
    // here even where the XML means the same.
    for (const char* text : expected) EXPECT_NE(manifest.find(text), std::string::npos) << text;
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos) << "depends on Common Controls 6";
    EXPECT_EQ(manifest.find("PerMonitor"), std::string::npos) << "system DPI awareness only";
}

// Looks at the import table alone, and checks library and function separately, so one of these
// functions imported from another library fails too.
TEST_P(ProgramFile, BindsTheShellFunctionsByNameOnly) {
    for (const auto& i : image.Imports()) {
        EXPECT_NE(Lower(i.dll), "shell32.dll");
        for (const char* name : {"Shell_NotifyIconA", "SHEmptyRecycleBinA", "ShellExecuteA"})
            EXPECT_NE(i.function, name) << "imported from " << i.dll;
    }
}

TEST_P(ProgramFile, CarriesVersion1_0_0_64) {
    const auto data = image.Resource(RT_VERSION, 1);
    ASSERT_TRUE(data);
    const pe::VersionBlock root = pe::ParseVersion(*data);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    const auto& fixed = root.value;
    // The size of VS_FIXEDFILEINFO, 13 fields of four bytes. The reads below depend on it, the
    // last one ending at byte 40.
    ASSERT_GE(fixed.size(), 52u);
    EXPECT_EQ(U32(fixed, 0), 0xFEEF04BDu);
    // Each version takes two fields of two 16-bit halves: 0x00010000 is 1 and 0, and 0x00000040 is
    // 0 and 64, together 1.0.0.64.
    EXPECT_EQ(U32(fixed, 8), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(U32(fixed, 12), 0x00000040u) << "file version .0.64";
    EXPECT_EQ(U32(fixed, 16), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(U32(fixed, 20), 0x00000040u) << "product version .0.64";
    EXPECT_EQ(U32(fixed, 28), 0u) << "no flags";
    EXPECT_EQ(U32(fixed, 32), 4u) << "32-bit Windows";
    EXPECT_EQ(U32(fixed, 36), 1u) << "an application";

    const pe::VersionBlock* strings = root.Child("StringFileInfo");
    ASSERT_TRUE(strings);
    ASSERT_EQ(strings->children.size(), 1u) << "one string table";
    const pe::VersionBlock& table = strings->children.front();
    // Language 0x0409 and code page 0x04B0 written as hexadecimal text, the same pair that
    // Translation holds in binary below; the two must agree. Lower allows either case of the
    // digits.
    EXPECT_EQ(Lower(table.key), "040904b0");
    // These texts write the version in their own form, 1.00.0064, apart from the binary fields
    // above, so a new version means changing both.
    const std::pair<const char*, const char*> fixedTexts[] = {
        {"FileVersion", "1.00.0064"},
        {"ProductVersion", "1.00.0064"},
        {"InternalName", "Purgo"},
        {"OriginalFilename", "Purgo.exe"},
    };
    for (const auto& [key, text] : fixedTexts) {
        const pe::VersionBlock* entry = table.Child(key);
        ASSERT_TRUE(entry) << key;
        EXPECT_EQ(entry->Text(), text) << key;
    }
    // For these only the presence of the key is checked, so their wording can change freely.
    for (const char* key :
         {"CompanyName", "FileDescription", "LegalCopyright", "LegalTrademarks", "ProductName", "Comments"})
        EXPECT_TRUE(table.Child(key)) << key;

    const pe::VersionBlock* vars = root.Child("VarFileInfo");
    ASSERT_TRUE(vars);
    const pe::VersionBlock* translation = vars->Child("Translation");
    ASSERT_TRUE(translation);
    // Four bytes are exactly one language and code page pair, matching the single string table.
    ASSERT_EQ(translation->value.size(), 4u);
    EXPECT_EQ(U16(translation->value, 0), 0x0409) << "US English";
    EXPECT_EQ(U16(translation->value, 2), 0x04B0) << "Unicode";
}

TEST_P(ProgramFile, IconGroupOneHoldsA32And16PixelSixteenColourImage) {
    const auto group = image.Resource(RT_GROUP_ICON, PURGO_IDI_PROGRAM);
    ASSERT_TRUE(group);
    ASSERT_EQ(U16(*group, 2), 1) << "an icon group";
    ASSERT_EQ(U16(*group, 4), 2) << "two images";
    std::set<std::pair<int, std::uint32_t>> found;  // (size, bytes)
    for (std::size_t i = 0; i < 2; ++i) {
        // A six-byte header comes before entries of 14 bytes, so the second image's entry starts
        // at 20. In an entry, offset 8 holds the picture's size in bytes and offset 12 the id of
        // its RT_ICON resource.
        const std::size_t entry = 6 + 14 * i;
        const int width = group->at(entry), height = group->at(entry + 1);
        EXPECT_EQ(width, height);
        const std::uint32_t bytes = U32(*group, entry + 8);
        const auto picture = image.Resource(RT_ICON, U16(*group, entry + 12));
        ASSERT_TRUE(picture) << "image " << U16(*group, entry + 12);
        EXPECT_EQ(picture->size(), bytes);
        // The image is a device-independent bitmap: colour rows, then the mask, hence twice the height.
        EXPECT_EQ(U32(*picture, 0), 40u);
        EXPECT_EQ(static_cast<int>(U32(*picture, 4)), width);
        EXPECT_EQ(static_cast<int>(U32(*picture, 8)), 2 * height);
        EXPECT_EQ(U16(*picture, 12), 1) << "planes";
        EXPECT_EQ(U16(*picture, 14), 4) << "bits per pixel: 16 colours";
        found.insert({width, bytes});
    }
    // Header, 16 palette entries, colour rows and mask rows, each row padded to four bytes: 40 +
    // 64 + 32 * 16 + 32 * 4 = 744, and 40 + 64 + 16 * 8 + 16 * 4 = 296. As a set, the order of the
    // images does not matter, but two of the same kind would leave one entry and fail.
    const std::set<std::pair<int, std::uint32_t>> expected = {{32, 744u}, {16, 296u}};
    EXPECT_EQ(found, expected);
}

TEST_P(ProgramFile, CarriesTheSplashAndKibboPictures) {
    struct Expected {
        int id, width, height, bits;
    };
    for (const Expected& e : {Expected{PURGO_IDB_SPLASH, 286, 186, 24}, Expected{PURGO_IDB_KIBBO, 472, 142, 8}}) {
        const auto bitmap = image.Resource(RT_BITMAP, static_cast<std::uint32_t>(e.id));
        ASSERT_TRUE(bitmap) << "bitmap " << e.id;
        // A bitmap resource has no file header and starts directly with the info header, so width
        // is at 4 and height at 8.
        EXPECT_EQ(static_cast<int>(U32(*bitmap, 4)), e.width) << e.id;
        // A bitmap stored top-down has a negative height, which the cast to int preserves, so it
        // would fail here.
        EXPECT_EQ(static_cast<int>(U32(*bitmap, 8)), e.height) << e.id << ": rows stored bottom-up";
        EXPECT_EQ(U16(*bitmap, 14), e.bits) << e.id;
        EXPECT_EQ(U32(*bitmap, 16), 0u) << e.id << ": no compression";
    }
}

// 0x014C is the machine number for 32-bit x86 and 0x8664 the one for x64. Each ProgramFile test
// runs once for each program, with the label as its suffix.
INSTANTIATE_TEST_SUITE_P(Builds, ProgramFile,
                         ::testing::Values(Program{"purgo_exe", PURGO_WIN32_EXE, 0x014C, false},
                                           Program{"purgo64_exe", PURGO_WIN64_EXE, 0x8664, true}),
                         [](const ::testing::TestParamInfo<Program>& test) { return std::string(test.param.label); });

// The reader itself refuses what is not a program, rather than reading garbage.
TEST(PeReader, RejectsFilesThatAreNotPrograms) {
    EXPECT_THROW(pe::Image(std::vector<std::uint8_t>(10, 0)), pe::FormatError);
    std::vector<std::uint8_t> mzOnly(128, 0);
    mzOnly[0] = 'M';
    mzOnly[1] = 'Z';
    // Points the header offset at byte 64, inside the 128 bytes, so the read succeeds and it is
    // the missing PE signature that throws.
    mzOnly[0x3C] = 0x40;
    // Braces are needed: with parentheses the statement would declare a variable called mzOnly.
    EXPECT_THROW(pe::Image{mzOnly}, pe::FormatError);
}

TEST(PeReader, RejectsAVersionBlockLongerThanItsData) {
    // The length field says 0x40, 64 bytes, but there are only 10. The six header bytes are all
    // present, so it is the length check in ParseBlock that throws, not a read past the end.
    std::vector<std::uint8_t> data = {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 'A', 0, 0, 0};
    EXPECT_THROW(pe::ParseVersion(data), pe::FormatError);
}

}  // namespace
