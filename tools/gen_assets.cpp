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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Colours

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

constexpr Rgb rgb(std::uint32_t hex) {
    return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
               static_cast<std::uint8_t>(hex)};
}

// The trash-can palette, shared by the icon, the splash, Kibbo's bin and the SVG.
namespace bin_colour {
constexpr Rgb outline = rgb(0x17324D);    // K
constexpr Rgb dark = rgb(0x1F5F8B);       // D: grooves, shadow under the lid
constexpr Rgb mid = rgb(0x2E86C1);        // M: body
constexpr Rgb light = rgb(0x5DADE2);      // L: lid, ridges
constexpr Rgb highlight = rgb(0xAED6F1);  // H: gloss
}  // namespace bin_colour

std::string hexColour(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// ---------------------------------------------------------------------------
// Little-endian byte output

class Bytes {
public:
    void u8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFFu)); }
    void u16(unsigned v) {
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
void bitmapInfoHeader(Bytes& out, int width, int height, unsigned bitCount, std::uint32_t imageSize,
                      std::uint32_t coloursUsed) {
    out.u32(40);
    out.i32(width);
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

// ---------------------------------------------------------------------------
// Shapes: a bounding box plus an inside test, combined by union, intersection
// and difference. Coordinates are pixels, y downwards, pixel (x, y) covering
// the square [x, x+1) x [y, y+1).

struct Point {
    double x = 0, y = 0;
};

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Shape {
    Box box;
    std::function<bool(double, double)> inside;
};

Shape operator|(Shape a, Shape b) {
    Box box{std::min(a.box.x0, b.box.x0), std::min(a.box.y0, b.box.y0), std::max(a.box.x1, b.box.x1),
            std::max(a.box.y1, b.box.y1)};
    return {box, [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) {
                return a(x, y) || b(x, y);
            }};
}

Shape operator&(Shape a, Shape b) {
    Box box{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
            std::min(a.box.y1, b.box.y1)};
    return {box, [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) {
                return a(x, y) && b(x, y);
            }};
}

Shape operator-(Shape a, Shape b) {
    return {a.box, [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) {
                return a(x, y) && !b(x, y);
            }};
}

Shape rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0, x1, y1}, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }};
}

Shape ellipse(double cx, double cy, double rx, double ry) {
    return {{cx - rx, cy - ry, cx + rx, cy + ry}, [=](double x, double y) {
                const double dx = (x - cx) / rx;
                const double dy = (y - cy) / ry;
                return dx * dx + dy * dy <= 1.0;
            }};
}

Shape disc(double cx, double cy, double r) { return ellipse(cx, cy, r, r); }

Shape roundRect(double x0, double y0, double x1, double y1, double r) {
    return {{x0, y0, x1, y1}, [=](double x, double y) {
                if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                const double dx = x < x0 + r ? x0 + r - x : (x > x1 - r ? x - (x1 - r) : 0.0);
                const double dy = y < y0 + r ? y0 + r - y : (y > y1 - r ? y - (y1 - r) : 0.0);
                return dx * dx + dy * dy <= r * r;
            }};
}

double segmentDistanceSquared(Point p, Point a, Point b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double wx = p.x - a.x, wy = p.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = wx - t * vx, dy = wy - t * vy;
    return dx * dx + dy * dy;
}

// A straight stroke of the given width with round ends.
Shape line(Point a, Point b, double width) {
    const double h = width / 2;
    return {{std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h},
            [=](double x, double y) { return segmentDistanceSquared({x, y}, a, b) <= h * h; }};
}

Shape polygon(std::vector<Point> pts) {
    Box box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    }
    return {box, [pts = std::move(pts)](double x, double y) {
                bool in = false;
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    const Point& a = pts[i];
                    const Point& b = pts[j];
                    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
                }
                return in;
            }};
}

// The outline of a closed polygon, round joins (like SVG stroke-linejoin="round").
Shape polygonStroke(const std::vector<Point>& pts, double width) {
    Shape s = line(pts.back(), pts.front(), width);
    for (std::size_t i = 1; i < pts.size(); ++i) s = std::move(s) | line(pts[i - 1], pts[i], width);
    return s;
}

// Unit direction for an angle in degrees, counter-clockwise from +x with y
// pointing UP (so 90 is straight up on screen).
Point direction(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    if (d == 0) return {1, 0};
    if (d == 90) return {0, 1};
    if (d == 180) return {-1, 0};
    if (d == 270) return {0, -1};
    const double rad = d * 3.14159265358979323846 / 180.0;
    return {std::round(std::cos(rad) * 4096.0) / 4096.0, std::round(std::sin(rad) * 4096.0) / 4096.0};
}

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// A circular stroke of centre-line radius r from `start` degrees sweeping
// counter-clockwise by `sweep` degrees, with round ends.
Shape arc(double cx, double cy, double r, double width, double start, double sweep) {
    const double h = width / 2;
    const double inner2 = (r - h) * (r - h), outer2 = (r + h) * (r + h);
    const Box box{cx - r - h, cy - r - h, cx + r + h, cy + r + h};
    if (sweep >= 360) {
        return {box, [=](double x, double y) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    return d2 >= inner2 && d2 <= outer2;
                }};
    }
    const Point u = direction(start), v = direction(start + sweep);
    Shape ring{box, [=](double x, double y) {
                   const double dx = x - cx, dy = cy - y;  // y up
                   const double d2 = dx * dx + dy * dy;
                   if (d2 < inner2 || d2 > outer2) return false;
                   const Point d{dx, dy};
                   if (sweep <= 180) return cross(u, d) >= 0 && cross(d, v) >= 0;
                   return !(cross(v, d) > 0 && cross(d, u) > 0);
               }};
    return std::move(ring) | disc(cx + r * u.x, cy - r * u.y, h) | disc(cx + r * v.x, cy - r * v.y, h);
}

Shape translate(Shape s, double dx, double dy) {
    return {{s.box.x0 + dx, s.box.y0 + dy, s.box.x1 + dx, s.box.y1 + dy},
            [in = std::move(s.inside), dx, dy](double x, double y) { return in(x - dx, y - dy); }};
}

// ---------------------------------------------------------------------------
// Canvas: 24-bit pixels, shapes blended in by their coverage of a 6x6 grid of
// samples per pixel (anti-aliasing with integer blending).

class Canvas {
public:
    Canvas(int width, int height, Rgb background)
        : width_(width), height_(height), px_(static_cast<std::size_t>(width * height), background) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return px_[index(x, y)]; }

    void fill(const Shape& s, Rgb c) {
        fillWith(s, [c](int, int) { return c; });
    }

    // Paint picks the colour per pixel (for gradients).
    void fillWith(const Shape& s, const std::function<Rgb(int, int)>& paint) {
        const int x0 = std::max(0, static_cast<int>(std::floor(s.box.x0)));
        const int y0 = std::max(0, static_cast<int>(std::floor(s.box.y0)));
        const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(s.box.x1)));
        const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(s.box.y1)));
        constexpr int n = 6;
        constexpr int total = n * n;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int covered = 0;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        if (s.inside(x + (i + 0.5) / n, y + (j + 0.5) / n)) ++covered;
                    }
                }
                if (covered == 0) continue;
                const Rgb c = paint(x, y);
                Rgb& p = px_[index(x, y)];
                const auto mix = [covered](unsigned fg, unsigned bg) {
                    const unsigned k = static_cast<unsigned>(covered);
                    return static_cast<std::uint8_t>((fg * k + bg * (total - k) + total / 2) / total);
                };
                p = {mix(c.r, p.r), mix(c.g, p.g), mix(c.b, p.b)};
            }
        }
    }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }

    int width_, height_;
    std::vector<Rgb> px_;
};

Rgb lerp(Rgb a, Rgb b, int num, int den) {
    const auto mix = [num, den](int x, int y) {
        return static_cast<std::uint8_t>((x * (den - num) + y * num + den / 2) / den);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Whole-pixel vertical gradient between two colours over rows top..bottom.
std::function<Rgb(int, int)> verticalGradient(Rgb top, Rgb bottom, int y0, int y1) {
    return [=](int, int y) { return lerp(top, bottom, std::clamp(y - y0, 0, y1 - y0), y1 - y0); };
}

// ---------------------------------------------------------------------------
// The trash can as vector art in a 32x32 box: drawn onto canvases at any size
// and written out as the SVG icon, so both always agree.

struct BinPart {
    enum class Kind { RoundRect, Polygon, Line } kind;
    std::vector<Point> pts;  // RoundRect: two corners; Line: two ends
    double radius = 0;       // RoundRect corner radius
    std::optional<Rgb> fill;
    std::optional<Rgb> stroke;
    double strokeWidth = 0;
};

std::vector<BinPart> binParts() {
    using K = BinPart::Kind;
    namespace c = bin_colour;
    const std::vector<Point> body{{5, 11}, {27, 11}, {25, 29.5}, {7, 29.5}};
    return {
        // Handle: an open loop whose lower half hides behind the lid.
        {K::RoundRect, {{12.5, 3}, {19.5, 9}}, 2, std::nullopt, c::outline, 2.2},
        {K::Polygon, body, 0, c::mid, std::nullopt, 0},
        {K::Polygon, {{24.6, 11}, {27, 11}, {25, 29.5}, {22.9, 29.5}}, 0, c::dark, std::nullopt, 0},  // shade
        {K::RoundRect, {{5, 11.5}, {27, 13.6}}, 0, c::dark, std::nullopt, 0},  // shadow under the lid
        {K::Line, {{8.6, 15.5}, {9.5, 26.5}}, 0, std::nullopt, c::highlight, 1.3},
        {K::Line, {{12.2, 15.5}, {12.7, 26.5}}, 0, std::nullopt, c::dark, 1.8},
        {K::Line, {{16, 15.5}, {16, 26.5}}, 0, std::nullopt, c::dark, 1.8},
        {K::Line, {{19.8, 15.5}, {19.3, 26.5}}, 0, std::nullopt, c::dark, 1.8},
        {K::Polygon, body, 0, std::nullopt, c::outline, 1.6},
        {K::RoundRect, {{3, 6.5}, {29, 11.5}}, 1.6, c::light, c::outline, 1.6},  // lid
        {K::Line, {{5.3, 8.2}, {26.7, 8.2}}, 0, std::nullopt, c::highlight, 1.0},
    };
}

// Draws the bin with its 32x32 box placed at (ox, oy), scaled by `scale`.
void drawBin(Canvas& canvas, double ox, double oy, double scale) {
    const auto map = [&](Point p) { return Point{ox + p.x * scale, oy + p.y * scale}; };
    for (const BinPart& part : binParts()) {
        std::vector<Point> pts;
        for (const Point& p : part.pts) pts.push_back(map(p));
        const double sw = part.strokeWidth * scale;
        switch (part.kind) {
            case BinPart::Kind::RoundRect: {
                const double r = part.radius * scale;
                if (part.fill) canvas.fill(roundRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y, r), *part.fill);
                if (part.stroke) {
                    const double h = sw / 2;
                    canvas.fill(roundRect(pts[0].x - h, pts[0].y - h, pts[1].x + h, pts[1].y + h, r + h) -
                                    roundRect(pts[0].x + h, pts[0].y + h, pts[1].x - h, pts[1].y - h,
                                              std::max(0.0, r - h)),
                                *part.stroke);
                }
                break;
            }
            case BinPart::Kind::Polygon:
                if (part.fill) canvas.fill(polygon(pts), *part.fill);
                if (part.stroke) canvas.fill(polygonStroke(pts, sw), *part.stroke);
                break;
            case BinPart::Kind::Line:
                canvas.fill(line(pts[0], pts[1], sw), *part.stroke);
                break;
        }
    }
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string binSvg() {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
        "  <title>Purgo</title>\n";
    for (const BinPart& part : binParts()) {
        std::string paint = " fill=\"" + (part.fill ? hexColour(*part.fill) : std::string("none")) + "\"";
        if (part.stroke) {
            paint += " stroke=\"" + hexColour(*part.stroke) + "\" stroke-width=\"" + number(part.strokeWidth) +
                     "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
        }
        const auto& p = part.pts;
        switch (part.kind) {
            case BinPart::Kind::RoundRect:
                svg += "  <rect x=\"" + number(p[0].x) + "\" y=\"" + number(p[0].y) + "\" width=\"" +
                       number(p[1].x - p[0].x) + "\" height=\"" + number(p[1].y - p[0].y) + "\"";
                if (part.radius > 0) svg += " rx=\"" + number(part.radius) + "\"";
                svg += paint + "/>\n";
                break;
            case BinPart::Kind::Polygon: {
                svg += "  <polygon points=\"";
                for (std::size_t i = 0; i < p.size(); ++i) {
                    svg += (i ? " " : "") + number(p[i].x) + "," + number(p[i].y);
                }
                svg += "\"" + paint + "/>\n";
                break;
            }
            case BinPart::Kind::Line:
                svg += "  <line x1=\"" + number(p[0].x) + "\" y1=\"" + number(p[0].y) + "\" x2=\"" +
                       number(p[1].x) + "\" y2=\"" + number(p[1].y) + "\"" + paint + "/>\n";
                break;
        }
    }
    svg += "</svg>\n";
    return svg;
}

// ---------------------------------------------------------------------------
// Icon: hand-drawn pixel art, one character per pixel.
//   .  transparent      K  outline      D  dark      M  body
//   L  light            H  highlight

template <std::size_t N>
using PixelArt = std::array<std::string_view, N>;

constexpr PixelArt<32> icon32{
    "................................",
    "............KKKKKKKK............",
    "...........KLLLLLLLLK...........",
    "...........KLKKKKKKLK...........",
    "...........KLK....KLK...........",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    ".KHHHHHHHHHHHHHHHHHHHHHHHHHHHHK.",
    ".KHLLLLLLLLLLLLLLLLLLLLLLLLLLMK.",
    ".KLLLLLLLLLLLLLLLLLLLLLLLLLLMMK.",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "....KDDDDDDDDDDDDDDDDDDDDDDK....",
    "....KHLMMMMMMMMMMMMMMMMMMMDK....",
    "....KHLMMMMMMMMMMMMMMMMMMMDK....",
    "....KHLMMMDLMMMDLMMMDLMMMMDK....",
    "....KHLMMMDLMMMDLMMMDLMMMMDK....",
    "....KHLMMMDLMMMDLMMMDLMMMMDK....",
    "....KHLMMMDLMMMDLMMMDLMMMMDK....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    ".....KHLMMDLMMMDLMMMDLMMMDK.....",
    "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMDLMMMDLMMMDLMMDK......",
    "......KHLMMMMMMMMMMMMMMMDK......",
    "......KHLMMMMMMMMMMMMMMMDK......",
    ".......KKKKKKKKKKKKKKKKKK.......",
};

// Drawn separately rather than scaled down, so the ribs stay one clean pixel.
constexpr PixelArt<16> icon16{
    "................",
    "......KKKKK.....",
    "......K...K.....",
    ".KKKKKKKKKKKKKKK",
    ".KHHLLLLLLLLLLMK",
    ".KKKKKKKKKKKKKKK",
    "..KDDDDDDDDDDDK.",
    "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.",
    "..KLMDMMDMMDMMK.",
    "...KLDMMDMMDMK..",
    "...KLDMMDMMDMK..",
    "...KKKKKKKKKKK..",
};

template <std::size_t N>
constexpr bool isSquare(const PixelArt<N>& art) {
    for (std::string_view row : art) {
        if (row.size() != N) return false;
    }
    return true;
}
static_assert(isSquare(icon32) && isSquare(icon16), "every icon row must be exactly as wide as the icon is tall");

// The icon's 16 colours: index 0 is what transparent pixels hold (black, so the
// AND/XOR pair leaves the screen untouched), then the bin colours, then the
// rest of the VGA set so the table is a familiar one.
constexpr std::array<Rgb, 16> iconPalette{
    rgb(0x000000),         rgb(0x17324D) /*K*/, rgb(0x1F5F8B) /*D*/, rgb(0x2E86C1) /*M*/,
    rgb(0x5DADE2) /*L*/,   rgb(0xAED6F1) /*H*/, rgb(0x800000),       rgb(0x008000),
    rgb(0x808000),         rgb(0x800080),       rgb(0x008080),       rgb(0xC0C0C0),
    rgb(0x808080),         rgb(0xFF0000),       rgb(0xFFFF00),       rgb(0xFFFFFF),
};
static_assert(iconPalette[1] == bin_colour::outline && iconPalette[2] == bin_colour::dark &&
              iconPalette[3] == bin_colour::mid && iconPalette[4] == bin_colour::light &&
              iconPalette[5] == bin_colour::highlight);

constexpr unsigned iconIndex(char c) {
    switch (c) {
        case 'K': return 1;
        case 'D': return 2;
        case 'M': return 3;
        case 'L': return 4;
        case 'H': return 5;
        default: return 0;
    }
}

// One icon image in BMP-in-ICO form: header (height doubled for the two masks),
// palette, 4-bit XOR image, 1-bit AND mask; both bottom-up, rows padded to 4 bytes.
template <std::size_t Size>
std::string iconImage(const PixelArt<Size>& art) {
    constexpr int N = static_cast<int>(Size);
    constexpr int xorRow = (N * 4 + 31) / 32 * 4;
    constexpr int andRow = (N + 31) / 32 * 4;
    Bytes out;
    bitmapInfoHeader(out, N, 2 * N, 4, static_cast<std::uint32_t>((xorRow + andRow) * N), 0);
    for (Rgb c : iconPalette) {
        out.u8(c.b);
        out.u8(c.g);
        out.u8(c.r);
        out.u8(0);
    }
    for (int y = N - 1; y >= 0; --y) {
        for (int x = 0; x < xorRow * 2; x += 2) {
            const unsigned hi = x < N ? iconIndex(art[y][x]) : 0;
            const unsigned lo = x + 1 < N ? iconIndex(art[y][x + 1]) : 0;
            out.u8(hi << 4 | lo);
        }
    }
    for (int y = N - 1; y >= 0; --y) {
        for (int x = 0; x < andRow * 8; x += 8) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b) {
                const bool transparent = x + b >= N || art[y][x + b] == '.';
                bits = bits << 1 | (transparent ? 1u : 0u);
            }
            out.u8(bits);
        }
    }
    return out.str();
}

std::string iconFile() {
    const std::string big = iconImage(icon32);
    const std::string small = iconImage(icon16);
    Bytes out;
    out.u16(0);  // reserved
    out.u16(1);  // icon
    out.u16(2);  // image count
    std::uint32_t offset = 6 + 2 * 16;
    for (const auto& [size, image] : {std::pair{32u, &big}, std::pair{16u, &small}}) {
        out.u8(size);
        out.u8(size);
        out.u8(16);  // colours
        out.u8(0);
        out.u16(1);  // planes
        out.u16(4);  // bits per pixel
        out.u32(static_cast<std::uint32_t>(image->size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(image->size());
    }
    out.text(big);
    out.text(small);
    return out.str();
}

// ---------------------------------------------------------------------------
// Lettering: a bold, rounded geometric face built from strokes. Each function
// takes the left edge x and the baseline, and returns the glyph and its width.

struct Face {
    double xHeight;
    double stroke;
    double capHeight;
    double radius() const { return (xHeight - stroke) / 2; }
};

struct Glyph {
    Shape shape;
    double width;
};

Glyph glyphO(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    return {arc(x + h + r, base - f.xHeight / 2, r, f.stroke, 0, 360), f.xHeight};
}

Glyph glyphU(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    const double cx = x + h + r, cy = base - f.xHeight / 2, top = base - f.xHeight + h;
    return {line({cx - r, top}, {cx - r, cy}, f.stroke) | arc(cx, cy, r, f.stroke, 180, 180) |
                line({cx + r, top}, {cx + r, base - h}, f.stroke),
            f.xHeight};
}

Glyph glyphR(const Face& f, double x, double base) {
    const double h = f.stroke / 2, r = f.radius() * 0.95;
    const double sx = x + h, top = base - f.xHeight + h;
    return {line({sx, top}, {sx, base - h}, f.stroke) | arc(sx + r, top + r, r, f.stroke, 55, 125),
            f.stroke + r * 1.6};
}

Glyph glyphG(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    const double cx = x + h + r, cy = base - f.xHeight / 2, top = base - f.xHeight + h;
    const double hook = base + 1;
    return {arc(cx, cy, r, f.stroke, 0, 360) | line({cx + r, top}, {cx + r, hook}, f.stroke) |
                arc(cx, hook, r, f.stroke, 205, 155),
            f.xHeight};
}

Glyph glyphP(const Face& f, double x, double base) {
    const double h = f.stroke / 2;
    const double sx = x + h, top = base - f.capHeight + h;
    const double bowl = (f.capHeight * 0.6 - f.stroke) / 2;  // centre-line radius of the bowl
    const double reach = f.stroke * 0.7;                       // straight run before the bowl turns
    return {line({sx, top}, {sx, base - h}, f.stroke) | line({sx, top}, {sx + reach, top}, f.stroke) |
                line({sx, top + 2 * bowl}, {sx + reach, top + 2 * bowl}, f.stroke) |
                arc(sx + reach, top + bowl, bowl, f.stroke, 270, 180),
            f.stroke + reach + bowl};
}

// Lays out "Purgo" from x on the given baseline; returns the word and its width.
Glyph wordPurgo(const Face& f, double x, double base) {
    const double gap = f.xHeight * 0.14;
    using GlyphFn = Glyph (*)(const Face&, double, double);
    const std::array<GlyphFn, 5> letters{glyphP, glyphU, glyphR, glyphG, glyphO};
    std::optional<Shape> word;
    double pen = x;
    for (GlyphFn letter : letters) {
        Glyph g = letter(f, pen, base);
        word = word ? std::move(*word) | std::move(g.shape) : std::move(g.shape);
        pen += g.width + gap;
    }
    return {std::move(*word), pen - gap - x};
}

// A four-pointed sparkle.
Shape sparkle(double cx, double cy, double r) {
    const double w = r * 0.28;
    return polygon({{cx, cy - r}, {cx + w, cy - w}, {cx + r, cy}, {cx + w, cy + w}, {cx, cy + r},
                    {cx - w, cy + w}, {cx - r, cy}, {cx - w, cy - w}});
}

// ---------------------------------------------------------------------------
// Splash picture

constexpr int splashWidth = 286, splashHeight = 186;

Canvas drawSplash() {
    const Rgb skyTop = rgb(0xF4FAFE), skyBottom = rgb(0xCFE8F7);
    Canvas c(splashWidth, splashHeight, skyTop);
    c.fillWith(rect(0, 0, splashWidth, splashHeight), verticalGradient(skyTop, skyBottom, 0, splashHeight - 1));

    // A soft hill along the bottom; the build label is drawn over the last rows.
    c.fill(ellipse(143, 250, 260, 95), rgb(0xBADDF2));

    // The word and the bin side by side, centred as a group.
    const Face face{37, 11, 52};
    const double base = 124;
    const double binScale = 1.85;
    const double binGap = 14;
    const double binWidth = 26 * binScale;  // the bin's 32-unit box is drawn from x = 3 to 29
    Glyph word = wordPurgo(face, 0, base);
    const double left = std::round((splashWidth - (word.width + binGap + binWidth)) / 2);
    Shape text = translate(std::move(word.shape), left, 0);
    c.fill(translate(text, 2.5, 3), rgb(0x9FC7E0));  // drop shadow
    c.fillWith(text, verticalGradient(rgb(0x2A7FBF), rgb(0x143A5C), static_cast<int>(base - face.capHeight),
                                      static_cast<int>(base)));

    const double binX = left + word.width + binGap - 3 * binScale;
    drawBin(c, binX, base - 30 * binScale, binScale);

    // Sparkles: the bin has just been emptied.
    const Rgb sparkleColour = rgb(0xFFFFFF);
    const auto at = [&](double u, double v, double r) {
        c.fill(sparkle(binX + u * binScale, base + (v - 30) * binScale, r), sparkleColour);
    };
    at(1, 1, 6.5);
    at(-2.5, 7, 3.5);
    at(29.5, 0.5, 4.5);

    // Soap bubbles drifting up in the free space at the top right.
    for (const auto& [x, y, r] : std::array<std::array<double, 3>, 5>{
             {{246, 32, 13}, {212, 18, 7.5}, {277, 44, 5.5}, {189, 41, 4.5}, {222, 51, 3.5}}}) {
        c.fill(disc(x, y, r), rgb(0xE4F3FC));
        c.fill(arc(x, y, r - 0.6, 1.3, 0, 360), rgb(0x9CCDEB));
        if (r > 4) c.fill(arc(x, y, r * 0.62, r * 0.16 + 0.6, 100, 55), rgb(0xFFFFFF));
    }
    return c;
}

std::string bmp24(const Canvas& c) {
    const int row = (c.width() * 3 + 3) / 4 * 4;
    const auto imageSize = static_cast<std::uint32_t>(row * c.height());
    Bytes out;
    out.text("BM");
    out.u32(14 + 40 + imageSize);
    out.u32(0);
    out.u32(14 + 40);
    bitmapInfoHeader(out, c.width(), c.height(), 24, imageSize, 0);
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

// ---------------------------------------------------------------------------
// Kibbo: a round, friendly helper standing next to a little bin. The notice
// window shows only the top-left 92x140 pixels, so the figure stays inside it.

constexpr int kibboWidth = 472, kibboHeight = 142;

// Fills the shape `grown(0)` in `colour`, outlined by `border` pixels of `edge`;
// `grown(g)` is the same shape enlarged by g on every side.
void outlined(Canvas& c, const std::function<Shape(double)>& grown, Rgb colour, Rgb edge, double border) {
    c.fill(grown(border), edge);
    c.fill(grown(0), colour);
}

// A pointed leaf from `base` to `tip`: the lens where two discs overlap.
Shape leaf(Point base, Point tip, double halfWidth, double grow) {
    const double ax = tip.x - base.x, ay = tip.y - base.y;
    const double halfLength = std::sqrt(ax * ax + ay * ay) / 2;
    const double r = (halfLength * halfLength / halfWidth + halfWidth) / 2;  // disc radius
    const double k = r - halfWidth;                                          // centre offset
    const double px = -ay / (2 * halfLength), py = ax / (2 * halfLength);
    const double mx = (base.x + tip.x) / 2, my = (base.y + tip.y) / 2;
    return disc(mx + k * px, my + k * py, r + grow) & disc(mx - k * px, my - k * py, r + grow);
}

Canvas drawKibbo() {
    const Rgb white = rgb(0xFFFFFF);
    Canvas c(kibboWidth, kibboHeight, white);

    const Rgb skin = rgb(0x8FD16A), skinDark = rgb(0x5AA63E), edge = rgb(0x2F5E22), belly = rgb(0xD4F2BE);
    const Rgb ink = rgb(0x1E2B33), mouth = rgb(0x7A2331), tongue = rgb(0xF08A9A), cheek = rgb(0xF7A8A8);
    const double bodyX = 40, bodyY = 72, rx = 29.5, ry = 39;
    const double border = 2.2;

    // Ground shadow.
    c.fill(ellipse(48, 132, 41, 4.5), rgb(0xE6ECEF));

    // The little bin, which Kibbo is holding by the lid.
    drawBin(c, 59, 96, 1.05);

    // Arms first, so the body covers where they join.
    const auto arm = [&](Point a, Point b, double w) {
        outlined(c, [&](double g) { return line(a, b, w + 2 * g); }, skin, edge, border);
    };
    arm({62, 88}, {72, 96}, 7.5);  // reaching for the bin
    arm({17, 80}, {10, 60}, 7.5);  // waving
    outlined(c, [&](double g) { return disc(9.5, 56, 5 + g); }, skin, edge, border);  // hand
    outlined(c, [&](double g) { return disc(73, 98, 4.8 + g); }, skin, edge, border);  // hand on the bin

    // Feet.
    outlined(c, [&](double g) { return ellipse(28, 116, 10.5 + g, 6.5 + g); }, skinDark, edge, border);
    outlined(c, [&](double g) { return ellipse(53, 116, 10.5 + g, 6.5 + g); }, skinDark, edge, border);

    // A sprout on top of the head.
    outlined(c, [&](double g) { return line({40.5, 36}, {42.5, 22}, 3 + 2 * g); }, skinDark, edge, border);
    outlined(c, [&](double g) { return leaf({43, 22}, {56, 13}, 3.6, g); }, skin, edge, border);
    outlined(c, [&](double g) { return leaf({42, 23}, {31, 16}, 3, g); }, skin, edge, border);

    // Body and belly.
    outlined(c, [&](double g) { return ellipse(bodyX, bodyY, rx + g, ry + g); }, skin, edge, border);
    c.fill(ellipse(bodyX + 2, bodyY + 18, 18.5, 17.5) & ellipse(bodyX, bodyY, rx - 3, ry - 3), belly);
    c.fill(ellipse(bodyX - 13, bodyY - 24, 6.5, 4), rgb(0xC4EBA8));  // shine

    // Eyes, glancing towards the bin.
    for (const double ex : {30.0, 50.0}) {
        outlined(c, [&](double g) { return ellipse(ex, 59, 7.2 + g, 9.2 + g); }, white, ink, 1.6);
        c.fill(ellipse(ex + 2.4, 61, 4.2, 5.4), ink);
        c.fill(disc(ex + 3.7, 58.5, 1.8), white);
    }

    // Cheeks and an open smile.
    c.fill(ellipse(21, 74, 4.8, 3.1), cheek);
    c.fill(ellipse(59, 74, 4.8, 3.1), cheek);
    const Shape smile = ellipse(40, 73, 10.5, 9.5) & rect(20, 73, 60, 90);
    c.fill(smile, mouth);
    c.fill(ellipse(40, 81.5, 6.2, 3.8) & ellipse(40, 73, 10.5, 9.5), tongue);
    c.fill(line({29.5, 73}, {50.5, 73}, 1.6), mouth);
    return c;
}

// 8-bit BMP: the most used colours (ties broken by value) form the table; the
// rare anti-aliasing blends beyond 256 map to their nearest table entry.
std::string bmp8(const Canvas& c) {
    std::map<Rgb, int> counts;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) ++counts[c.at(x, y)];
    }
    std::vector<std::pair<Rgb, int>> byUse(counts.begin(), counts.end());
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
    bitmapInfoHeader(out, c.width(), c.height(), 8, imageSize, 256);
    for (unsigned i = 0; i < 256; ++i) {
        const Rgb q = i < byUse.size() ? byUse[i].first : Rgb{};
        out.u8(q.b);
        out.u8(q.g);
        out.u8(q.r);
        out.u8(0);
    }
    for (int y = c.height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            auto [it, added] = indexOf.try_emplace(p, 0);
            if (added) it->second = nearest(p);
            out.u8(it->second);
        }
        for (int pad = c.width(); pad < row; ++pad) out.u8(0);
    }
    return out.str();
}

// ---------------------------------------------------------------------------

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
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
    bool ok = writeFile(dir / "purgo.ico", iconFile());
    ok = writeFile(dir / "splash.bmp", bmp24(drawSplash())) && ok;
    ok = writeFile(dir / "kibbo.bmp", bmp8(drawKibbo())) && ok;
    ok = writeFile(dir / "purgo.svg", binSvg()) && ok;
    return ok ? 0 : 1;
}
