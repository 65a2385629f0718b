// Draws Purgo's pictures: the window/tray icon, the splash picture, the Kibbo
// notice picture and the scalable desktop icon.
//
// Usage: gen_assets OUTPUT_DIR
// Writes purgo.ico, splash.bmp, kibbo.bmp and purgo.svg into OUTPUT_DIR (made if
// missing); exits 1 with a message on stderr if a file cannot be written, 2 on
// wrong usage.
//
// The output must be byte-identical on every run (a test regenerates the files
// and compares them with the committed copies), so nothing here depends on the
// clock, hash order or uninitialised memory, and the locale stays "C" (SVG
// numbers need a '.'). Geometry uses + - * / sqrt and comparisons on doubles,
// which IEEE 754 rounds exactly; the few directions that are not multiples of
// 90 degrees come from cos/sin and are rounded to 1/4096, which absorbs a
// last-bit difference between maths libraries.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "art.h"
#include "encoders.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "gen_assets: cannot write " << path.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen_assets OUTPUT_DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = WriteFile(dir / "purgo.ico", gen_assets::IconFile());
    ok = WriteFile(dir / "splash.bmp", gen_assets::Bmp24(gen_assets::DrawSplash())) && ok;
    ok = WriteFile(dir / "kibbo.bmp", gen_assets::Bmp8(gen_assets::DrawKibbo())) && ok;
    ok = WriteFile(dir / "purgo.svg", gen_assets::BinSvg()) && ok;
    return ok ? 0 : 1;
}
