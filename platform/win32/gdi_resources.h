#pragma once
// Fonts, colours and pictures for the layouts, made from their descriptions.

#include "platform/win32/windows_api.h"

#include "platform/forms.h"
#include "platform/win32/gdi_handle.h"

namespace win32rt {

// Returns the colour a layout names: a system colour by index or an RGB value.
COLORREF ColorOf(const forms::Color& color);
// Returns a brush for the colour; system colours use the system's shared brushes. Failure raises the run-time error.
Brush BrushOf(const forms::Color& color);
// Creates the font: points converted to pixels at the screen's dpi; failure raises the run-time error.
OwnedFont CreateFontOf(const forms::Font& font);
// Loads a picture resource: a bitmap for the splash and Kibbo pictures; failure raises the run-time error.
OwnedBitmap LoadBitmapPicture(forms::Picture picture);
// Loads the program icon at the given pixel size; failure raises the run-time error.
OwnedIcon LoadProgramIcon(int size);
// Returns the screen's dots per inch horizontally.
int ScreenDpi();
// Returns the size on this screen of a picture's pixels: the pictures are drawn for 96 dpi, and at any other scale
// they are stretched as the windows around them grow, so every window looks as it does at 96 dpi.
int PictureSize(int pixelsAt96Dpi);

}  // namespace win32rt
