#pragma once
// Shapes: a bounding box plus an inside test, combined by union, intersection
// and difference. Coordinates are pixels, y downwards, pixel (x, y) covering
// the square [x, x+1) x [y, y+1).
#include <functional>
#include <vector>

namespace gen_assets {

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

Shape operator|(Shape a, Shape b);
Shape operator&(Shape a, Shape b);
Shape operator-(Shape a, Shape b);

Shape Rect(double x0, double y0, double x1, double y1);
Shape Ellipse(double cx, double cy, double rx, double ry);
Shape Disc(double cx, double cy, double r);
Shape RoundRect(double x0, double y0, double x1, double y1, double r);
// A straight stroke of the given width with round ends.
Shape Line(Point a, Point b, double width);
Shape Polygon(std::vector<Point> pts);
// The outline of a closed polygon, round joins (like SVG stroke-linejoin="round").
Shape PolygonStroke(const std::vector<Point>& pts, double width);
// Unit direction for an angle in degrees, counter-clockwise from +x with y
// pointing UP (so 90 is straight up on screen).
Point Direction(double degrees);
// A circular stroke of centre-line radius r from `start` degrees sweeping
// counter-clockwise by `sweep` degrees, with round ends.
Shape Arc(double cx, double cy, double r, double width, double start, double sweep);
Shape Translate(Shape s, double dx, double dy);

}  // namespace gen_assets
