#pragma once
// Colours and the 24-bit canvas the pictures are painted on: shapes blended in by their coverage of a 6x6
// grid of samples per pixel (anti-aliasing with integer blending).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry.h"

namespace gen_assets {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

constexpr Rgb FromHex(std::uint32_t hex) {
    return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
               static_cast<std::uint8_t>(hex)};
}

// "#RRGGBB", as SVG writes a colour.
std::string HexColour(Rgb c);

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

// The colour num/den of the way from a to b, rounded.
Rgb Lerp(Rgb a, Rgb b, int num, int den);
// Whole-pixel vertical gradient between two colours over rows top..bottom.
std::function<Rgb(int, int)> VerticalGradient(Rgb top, Rgb bottom, int y0, int y1);

}  // namespace gen_assets
