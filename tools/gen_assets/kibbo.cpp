// Kibbo: a round, friendly helper standing next to a little bin. The notice
// window shows only the top-left 92x140 pixels, so the figure stays inside it.
#include <cmath>
#include <functional>

#include "art.h"
#include "bin.h"

namespace gen_assets {
namespace {

constexpr int kibboWidth = 472, kibboHeight = 142;

// Fills the shape `grown(0)` in `colour`, outlined by `border` pixels of `edge`;
// `grown(g)` is the same shape enlarged by g on every side.
void Outlined(Canvas& c, const std::function<Shape(double)>& grown, Rgb colour, Rgb edge, double border) {
    c.fill(grown(border), edge);
    c.fill(grown(0), colour);
}

// A pointed leaf from `base` to `tip`: the lens where two discs overlap.
Shape Leaf(Point base, Point tip, double halfWidth, double grow) {
    const double ax = tip.x - base.x, ay = tip.y - base.y;
    const double halfLength = std::sqrt(ax * ax + ay * ay) / 2;
    const double r = (halfLength * halfLength / halfWidth + halfWidth) / 2;  // disc radius
    const double k = r - halfWidth;                                          // centre offset
    const double px = -ay / (2 * halfLength), py = ax / (2 * halfLength);
    const double mx = (base.x + tip.x) / 2, my = (base.y + tip.y) / 2;
    return Disc(mx + k * px, my + k * py, r + grow) & Disc(mx - k * px, my - k * py, r + grow);
}

}  // namespace

Canvas DrawKibbo() {
    const Rgb white = FromHex(0xFFFFFF);
    Canvas c(kibboWidth, kibboHeight, white);

    const Rgb skin = FromHex(0x8FD16A), skinDark = FromHex(0x5AA63E), edge = FromHex(0x2F5E22),
              belly = FromHex(0xD4F2BE);
    const Rgb ink = FromHex(0x1E2B33), mouth = FromHex(0x7A2331), tongue = FromHex(0xF08A9A), cheek = FromHex(0xF7A8A8);
    const double bodyX = 40, bodyY = 72, rx = 29.5, ry = 39;
    const double border = 2.2;

    // Ground shadow.
    c.fill(Ellipse(48, 132, 41, 4.5), FromHex(0xE6ECEF));

    // The little bin, which Kibbo is holding by the lid.
    DrawBin(c, 59, 96, 1.05);

    // Arms first, so the body covers where they join.
    const auto arm = [&](Point a, Point b, double w) {
        Outlined(
            c, [&](double g) { return Line(a, b, w + 2 * g); }, skin, edge, border);
    };
    arm({62, 88}, {72, 96}, 7.5);  // reaching for the bin
    arm({17, 80}, {10, 60}, 7.5);  // waving
    Outlined(
        c, [&](double g) { return Disc(9.5, 56, 5 + g); }, skin, edge, border);  // hand
    Outlined(
        c, [&](double g) { return Disc(73, 98, 4.8 + g); }, skin, edge, border);  // hand on the bin

    // Feet.
    Outlined(
        c, [&](double g) { return Ellipse(28, 116, 10.5 + g, 6.5 + g); }, skinDark, edge, border);
    Outlined(
        c, [&](double g) { return Ellipse(53, 116, 10.5 + g, 6.5 + g); }, skinDark, edge, border);

    // A sprout on top of the head.
    Outlined(
        c,
        [&](double g) {
            return Line({40.5, 36}, {42.5, 22}, 3 + 2 * g);
        },
        skinDark, edge, border);
    Outlined(
        c,
        [&](double g) {
            return Leaf({43, 22}, {56, 13}, 3.6, g);
        },
        skin, edge, border);
    Outlined(
        c,
        [&](double g) {
            return Leaf({42, 23}, {31, 16}, 3, g);
        },
        skin, edge, border);

    // Body and belly.
    Outlined(
        c, [&](double g) { return Ellipse(bodyX, bodyY, rx + g, ry + g); }, skin, edge, border);
    c.fill(Ellipse(bodyX + 2, bodyY + 18, 18.5, 17.5) & Ellipse(bodyX, bodyY, rx - 3, ry - 3), belly);
    c.fill(Ellipse(bodyX - 13, bodyY - 24, 6.5, 4), FromHex(0xC4EBA8));  // shine

    // Eyes, glancing towards the bin.
    for (const double ex : {30.0, 50.0}) {
        Outlined(
            c, [&](double g) { return Ellipse(ex, 59, 7.2 + g, 9.2 + g); }, white, ink, 1.6);
        c.fill(Ellipse(ex + 2.4, 61, 4.2, 5.4), ink);
        c.fill(Disc(ex + 3.7, 58.5, 1.8), white);
    }

    // Cheeks and an open smile.
    c.fill(Ellipse(21, 74, 4.8, 3.1), cheek);
    c.fill(Ellipse(59, 74, 4.8, 3.1), cheek);
    const Shape smile = Ellipse(40, 73, 10.5, 9.5) & Rect(20, 73, 60, 90);
    c.fill(smile, mouth);
    c.fill(Ellipse(40, 81.5, 6.2, 3.8) & Ellipse(40, 73, 10.5, 9.5), tongue);
    c.fill(Line({29.5, 73}, {50.5, 73}, 1.6), mouth);
    return c;
}

}  // namespace gen_assets
