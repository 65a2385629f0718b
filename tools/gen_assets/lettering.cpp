/*
 * Builds the word from stroked lines and arcs and lays its letters out from left to right. Each
 * glyph function places its stroke centre lines half a stroke inside the letter's edges, so the
 * round ends touch the edges without passing them. WordPurgo calls these functions in order,
 * merges their shapes and moves the pen by each returned width plus a gap.
 */
#include "lettering.h"

#include <array>
#include <optional>
#include <utility>

namespace gen_assets {
namespace {

// Each glyph takes the left edge x and the baseline, and returns the glyph and its width.
Glyph GlyphO(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    // The outer diameter, 2 * (r + h), equals xHeight, hence the width.
    return {Arc(x + h + r, base - f.xHeight / 2, r, f.stroke, 0, 360), f.xHeight};
}

Glyph GlyphU(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    const double cx = x + h + r, cy = base - f.xHeight / 2, top = base - f.xHeight + h;
    // Angles run counter-clockwise, so 180 plus 180 goes from the left stem through the bottom to
    // the right one.
    return {Line({cx - r, top}, {cx - r, cy}, f.stroke) | Arc(cx, cy, r, f.stroke, 180, 180) |
                Line({cx + r, top}, {cx + r, base - h}, f.stroke),
            f.xHeight};
}

Glyph GlyphR(const Face& f, double x, double base) {
    const double h = f.stroke / 2, r = f.radius() * 0.95;
    const double sx = x + h, top = base - f.xHeight + h;
    // The arc runs from 55 degrees back to the stem at 180. Its tip reaches about 1.57 * r beyond
    // the stem centre, plus half a stroke, which the 1.6 covers.
    return {Line({sx, top}, {sx, base - h}, f.stroke) | Arc(sx + r, top + r, r, f.stroke, 55, 125), f.stroke + r * 1.6};
}

Glyph GlyphG(const Face& f, double x, double base) {
    const double r = f.radius(), h = f.stroke / 2;
    const double cx = x + h + r, cy = base - f.xHeight / 2, top = base - f.xHeight + h;
    const double hook = base + 1;
    // The tail runs from the lower left at 205 degrees to the stem's lower end at 360.
    return {Arc(cx, cy, r, f.stroke, 0, 360) | Line({cx + r, top}, {cx + r, hook}, f.stroke) |
                Arc(cx, hook, r, f.stroke, 205, 155),
            f.xHeight};
}

Glyph GlyphP(const Face& f, double x, double base) {
    const double h = f.stroke / 2;
    const double sx = x + h, top = base - f.capHeight + h;
    // Makes the bowl's outer height 0.6 of capHeight: with capHeight 20 and stroke 4, bowl is 4
    // and the height 2 * 4 + 4 = 12.
    const double bowl = (f.capHeight * 0.6 - f.stroke) / 2;  // centre-line radius of the bowl
    const double reach = f.stroke * 0.7;                     // straight run before the bowl turns
    return {Line({sx, top}, {sx, base - h}, f.stroke) | Line({sx, top}, {sx + reach, top}, f.stroke) |
                Line({sx, top + 2 * bowl}, {sx + reach, top + 2 * bowl}, f.stroke) |
                Arc(sx + reach, top + bowl, bowl, f.stroke, 270, 180),
            f.stroke + reach + bowl};
}

}  // namespace

Glyph WordPurgo(const Face& f, double x, double base) {
    const double gap = f.xHeight * 0.14;
    using GlyphFn = Glyph (*)(const Face&, double, double);
    const std::array<GlyphFn, 5> letters{GlyphP, GlyphU, GlyphR, GlyphG, GlyphO};
    std::optional<Shape> word;
    double pen = x;
    for (GlyphFn letter : letters) {
        Glyph g = letter(f, pen, base);
        // The first glyph starts the word, since an empty Shape has no inside test to call and its
        // box would pull in the origin.
        word = word ? std::move(*word) | std::move(g.shape) : std::move(g.shape);
        pen += g.width + gap;
    }
    // Takes off the gap added after the last letter.
    return {std::move(*word), pen - gap - x};
}

// A four-pointed sparkle.
Shape Sparkle(double cx, double cy, double r) {
    // Inner corners nearer than half of r make the sides curve inwards: for r = 10 they sit 2.8
    // from the centre on each axis, where a plain diamond's edge passes at 5.
    const double w = r * 0.28;
    return Polygon({{cx, cy - r},
                    {cx + w, cy - w},
                    {cx + r, cy},
                    {cx + w, cy + w},
                    {cx, cy + r},
                    {cx - w, cy + w},
                    {cx - r, cy},
                    {cx - w, cy - w}});
}

}  // namespace gen_assets
