#pragma once
// Lettering: a bold, rounded geometric face built from strokes, and the sparkles around it.
#include "geometry.h"

namespace gen_assets {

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

// Lays out "Purgo" from x on the given baseline; returns the word and its width.
Glyph WordPurgo(const Face& f, double x, double base);
// A four-pointed sparkle.
Shape Sparkle(double cx, double cy, double r);

}  // namespace gen_assets
