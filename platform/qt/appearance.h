#pragma once
// How the layout's units, colours and fonts become Qt's.
#include <QColor>
#include <QFont>

#include "platform/forms.h"

namespace qtforms {

// Twips per pixel of the primary screen; 15 before there is a screen.
float CurrentTwipsPerPixel();
// Converts a length in twips to whole pixels of the primary screen, rounded to nearest.
int TwipsToPixels(int twips);
// Returns the colour a layout colour stands for: system colours come from the application palette.
QColor ToQColor(const forms::Color& color);
// Returns the Qt font for a layout font (face, points, weight, styles).
QFont ToQFont(const forms::Font& font);
// How many fonts ToQFont has made in this process (a window's first show makes them, its loading none).
int FontsMade();
// Makes the layouts' Windows font names resolve to metric-compatible fonts; call once after the application exists.
void InstallFontSubstitutes();

}  // namespace qtforms
