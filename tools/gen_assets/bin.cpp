/*
 * Keeps one list of bin shapes on a 32 by 32 grid and renders it two ways: as pixels on a canvas
 * and as SVG text. Both renderers walk the list in order, so later parts cover earlier ones and an
 * edit to the list changes both pictures. The canvas path moves and scales each point first, while
 * the SVG path writes grid units unchanged and leaves scaling to the viewBox.
 */
#include "bin.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "art.h"

namespace gen_assets {
namespace {

// Corners go top left first, because the SVG width and height are second minus first. A Line must
// have a stroke, since DrawBin reads it without checking.
struct BinPart {
    enum class Kind { RoundRect, Polygon, Line } kind;
    std::vector<Point> pts;  // RoundRect: two corners; Line: two ends
    double radius = 0;       // RoundRect corner radius
    std::optional<Rgb> fill;
    std::optional<Rgb> stroke;
    double strokeWidth = 0;
};

// Back to front. The body appears twice: its fill goes down before the shading and ridges, its
// outline after them, so the outline stays on top at the edges.
std::vector<BinPart> BinParts() {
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

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void DrawBin(Canvas& canvas, double ox, double oy, double scale) {
    const auto map = [&](Point p) { return Point{ox + p.x * scale, oy + p.y * scale}; };
    for (const BinPart& part : BinParts()) {
        std::vector<Point> pts;
        for (const Point& p : part.pts) pts.push_back(map(p));
        // Widths and radii scale along with the points, so the proportions hold at any size.
        const double sw = part.strokeWidth * scale;
        switch (part.kind) {
            case BinPart::Kind::RoundRect: {
                const double r = part.radius * scale;
                if (part.fill) canvas.fill(RoundRect(pts[0].x, pts[0].y, pts[1].x, pts[1].y, r), *part.fill);
                if (part.stroke) {
                    // The outline is a ring centred on the edge, outer shape minus inner. At scale
                    // 1 the lid's 1.6 stroke gives h = 0.8, so x runs from 2.2 to 29.8 outside and
                    // 3.8 to 28.2 inside, with radii 2.4 and 0.8. Square corners would make the
                    // inner radius negative, hence the clamp to 0.
                    const double h = sw / 2;
                    canvas.fill(
                        RoundRect(pts[0].x - h, pts[0].y - h, pts[1].x + h, pts[1].y + h, r + h) -
                            RoundRect(pts[0].x + h, pts[0].y + h, pts[1].x - h, pts[1].y - h, std::max(0.0, r - h)),
                        *part.stroke);
                }
                break;
            }
            case BinPart::Kind::Polygon:
                if (part.fill) canvas.fill(Polygon(pts), *part.fill);
                if (part.stroke) canvas.fill(PolygonStroke(pts, sw), *part.stroke);
                break;
            case BinPart::Kind::Line:
                canvas.fill(Line(pts[0], pts[1], sw), *part.stroke);
                break;
        }
    }
}

std::string BinSvg() {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
        "  <title>Purgo</title>\n";
    for (const BinPart& part : BinParts()) {
        // An explicit none is needed because SVG fills shapes black by default, which would close
        // the handle's loop.
        std::string paint = " fill=\"" + (part.fill ? HexColour(*part.fill) : std::string("none")) + "\"";
        if (part.stroke) {
            paint += " stroke=\"" + HexColour(*part.stroke) + "\" stroke-width=\"" + Number(part.strokeWidth) +
                     "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
        }
        const auto& p = part.pts;
        switch (part.kind) {
            case BinPart::Kind::RoundRect:
                svg += "  <rect x=\"" + Number(p[0].x) + "\" y=\"" + Number(p[0].y) + "\" width=\"" +
                       Number(p[1].x - p[0].x) + "\" height=\"" + Number(p[1].y - p[0].y) + "\"";
                if (part.radius > 0) svg += " rx=\"" + Number(part.radius) + "\"";
                svg += paint + "/>\n";
                break;
            case BinPart::Kind::Polygon: {
                svg += "  <polygon points=\"";
                for (std::size_t i = 0; i < p.size(); ++i) {
                    // The body becomes "5,11 27,11 25,29.5 7,29.5"; SVG closes the polygon itself.
                    svg += (i ? " " : "") + Number(p[i].x) + "," + Number(p[i].y);
                }
                svg += "\"" + paint + "/>\n";
                break;
            }
            case BinPart::Kind::Line:
                svg += "  <line x1=\"" + Number(p[0].x) + "\" y1=\"" + Number(p[0].y) + "\" x2=\"" + Number(p[1].x) +
                       "\" y2=\"" + Number(p[1].y) + "\"" + paint + "/>\n";
                break;
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace gen_assets
