/*
 * Builds shapes as a bounding box paired with a closure that answers whether a point is inside.
 * Primitives test the point directly, and the operators wrap the closures of their operands, so a
 * compound shape is a tree of tests evaluated anew for each sample. The box only limits which
 * pixels Canvas::fillWith visits, so it must enclose everything the test accepts; a box too small
 * would clip the drawing. Line supplies the segments of PolygonStroke, and Direction gives Arc its
 * end points.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gen_assets {

Shape operator|(Shape a, Shape b) {
    Box box{std::min(a.box.x0, b.box.x0), std::min(a.box.y0, b.box.y0), std::max(a.box.x1, b.box.x1),
            std::max(a.box.y1, b.box.y1)};
    return {box, [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) { return a(x, y) || b(x, y); }};
}

Shape operator&(Shape a, Shape b) {
    // Only the overlap can hold points of both. For shapes that lie apart the box may come out
    // inverted, and the combined test still rejects every point.
    Box box{std::max(a.box.x0, b.box.x0), std::max(a.box.y0, b.box.y0), std::min(a.box.x1, b.box.x1),
            std::min(a.box.y1, b.box.y1)};
    return {box, [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) { return a(x, y) && b(x, y); }};
}

Shape operator-(Shape a, Shape b) {
    // Removing points cannot enlarge a, so its box still holds.
    return {a.box,
            [a = std::move(a.inside), b = std::move(b.inside)](double x, double y) { return a(x, y) && !b(x, y); }};
}

Shape Rect(double x0, double y0, double x1, double y1) {
    // The right and bottom edges are excluded, so rectangles that share an edge never both claim a
    // sample on it.
    return {{x0, y0, x1, y1}, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }};
}

Shape Ellipse(double cx, double cy, double rx, double ry) {
    return {{cx - rx, cy - ry, cx + rx, cy + ry}, [=](double x, double y) {
                const double dx = (x - cx) / rx;
                const double dy = (y - cy) / ry;
                return dx * dx + dy * dy <= 1.0;
            }};
}

Shape Disc(double cx, double cy, double r) { return Ellipse(cx, cy, r, r); }

Shape RoundRect(double x0, double y0, double x1, double y1, double r) {
    return {{x0, y0, x1, y1}, [=](double x, double y) {
                if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                // dx and dy measure how far the point reaches past the corner's centre, and are 0
                // along the straight sides. With corner (0, 0) and r = 3, point (1, 1) gives 4 + 4
                // <= 9 and is inside, while (0.5, 0.5) gives 12.5 and is cut off.
                const double dx = x < x0 + r ? x0 + r - x : (x > x1 - r ? x - (x1 - r) : 0.0);
                const double dy = y < y0 + r ? y0 + r - y : (y > y1 - r ? y - (y1 - r) : 0.0);
                return dx * dx + dy * dy <= r * r;
            }};
}

namespace {

double SegmentDistanceSquared(Point p, Point a, Point b) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double wx = p.x - a.x, wy = p.y - a.y;
    const double len2 = vx * vx + vy * vy;
    // t is the position of the nearest point along a to b; clamping it to the segment is what
    // gives strokes round ends. A zero-length segment uses t = 0, so its stroke is a disc.
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double dx = wx - t * vx, dy = wy - t * vy;
    return dx * dx + dy * dy;
}

// With y up, positive when b lies counter-clockwise of a by less than 180 degrees.
double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

}  // namespace

// A straight stroke of the given width with round ends.
Shape Line(Point a, Point b, double width) {
    const double h = width / 2;
    return {{std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h},
            [=](double x, double y) {
                return SegmentDistanceSquared({x, y}, a, b) <= h * h;
            }};
}

Shape Polygon(std::vector<Point> pts) {
    // Reads pts[0], so at least one point is required.
    Box box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Point& p : pts) {
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
    }
    return {box, [pts = std::move(pts)](double x, double y) {
                bool in = false;
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    const Point& a = pts[i];
                    const Point& b = pts[j];
                    // Even-odd rule: each edge crossed to the right of the point flips the result.
                    // The first test also guarantees a.y != b.y, so the division is never by zero,
                    // and its one-sided comparison counts a shared vertex consistently.
                    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
                }
                return in;
            }};
}

// The outline of a closed polygon, round joins (like SVG stroke-linejoin="round").
Shape PolygonStroke(const std::vector<Point>& pts, double width) {
    // Starts with the closing edge from last to first point; the loop adds the others.
    Shape s = Line(pts.back(), pts.front(), width);
    for (std::size_t i = 1; i < pts.size(); ++i) s = std::move(s) | Line(pts[i - 1], pts[i], width);
    return s;
}

// Unit direction for an angle in degrees, counter-clockwise from +x with y
// pointing UP (so 90 is straight up on screen).
Point Direction(double degrees) {
    double d = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so -90 must be brought up to 270.
    if (d < 0) d += 360.0;
    if (d == 0) return {1, 0};
    if (d == 90) return {0, 1};
    if (d == 180) return {-1, 0};
    if (d == 270) return {0, -1};
    const double rad = d * 3.14159265358979323846 / 180.0;
    // For 55 degrees this gives (2349 / 4096, 3355 / 4096).
    return {std::round(std::cos(rad) * 4096.0) / 4096.0, std::round(std::sin(rad) * 4096.0) / 4096.0};
}

// A circular stroke of centre-line radius r from `start` degrees sweeping
// counter-clockwise by `sweep` degrees, with round ends.
Shape Arc(double cx, double cy, double r, double width, double start, double sweep) {
    const double h = width / 2;
    const double inner2 = (r - h) * (r - h), outer2 = (r + h) * (r + h);
    const Box box{cx - r - h, cy - r - h, cx + r + h, cy + r + h};
    // A full turn has no ends, so it needs neither the sector test nor the caps.
    if (sweep >= 360) {
        return {box, [=](double x, double y) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    return d2 >= inner2 && d2 <= outer2;
                }};
    }
    const Point u = Direction(start), v = Direction(start + sweep);
    Shape ring{box, [=](double x, double y) {
                   const double dx = x - cx, dy = cy - y;  // y up
                   const double d2 = dx * dx + dy * dy;
                   if (d2 < inner2 || d2 > outer2) return false;
                   const Point d{dx, dy};
                   // Up to half a turn, the point must lie counter-clockwise of the start and
                   // clockwise of the end. Beyond that the two half-planes no longer describe the
                   // sector, so the next line rejects the remaining gap from end to start instead.
                   if (sweep <= 180) return Cross(u, d) >= 0 && Cross(d, v) >= 0;
                   return !(Cross(v, d) > 0 && Cross(d, u) > 0);
               }};
    // Direction has y up while the canvas has y down, hence the minus for the cap centres.
    return std::move(ring) | Disc(cx + r * u.x, cy - r * u.y, h) | Disc(cx + r * v.x, cy - r * v.y, h);
}

Shape Translate(Shape s, double dx, double dy) {
    // The box moves forward, but the sample point is moved back into the original shape's
    // coordinates.
    return {{s.box.x0 + dx, s.box.y0 + dy, s.box.x1 + dx, s.box.y1 + dy},
            [in = std::move(s.inside), dx, dy](double x, double y) { return in(x - dx, y - dy); }};
}

}  // namespace gen_assets
