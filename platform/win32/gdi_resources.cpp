/*
 * Turns the colours, fonts and pictures of a layout into GDI handles, scaled by the screen's dpi
 * where size matters. Each maker checks its handle at once, raises the system-call failure on
 * null, and only then counts it in the shared State().made and hands ownership to the caller.
 * Shared system brushes are neither counted nor owned.
 */
#include "platform/win32/gdi_resources.h"

#include <cmath>

#include "platform/win32/resource_ids.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"

namespace win32rt {

COLORREF ColorOf(const forms::Color& color) {
    if (color.system) return GetSysColor(color.index);
    return RGB(color.red, color.green, color.blue);
}

Brush BrushOf(const forms::Color& color) {
    Brush brush;
    if (color.system) {
        // The made member stays empty here, so destroying the Brush leaves the system's handle
        // alone.
        brush.handle = GetSysColorBrush(color.index);
    } else {
        brush.made.reset(CreateSolidBrush(ColorOf(color)));
        brush.handle = brush.made.get();
    }
    if (!brush.handle) RaiseSystemCallFailure(color.system ? "GetSysColorBrush" : "CreateSolidBrush");
    if (!color.system) ++State().made.brushes;
    return brush;
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // Falls back to 96, so callers never scale by zero.
    return dpi > 0 ? dpi : 96;
}

OwnedFont CreateFontOf(const forms::Font& font) {
    // A negative height asks for the character height, which is what a point size measures.
    const int height = -static_cast<int>(std::lround(font.points * static_cast<float>(ScreenDpi()) / 72.0f));
    // At 96 dpi, 12 points give 12 * 96 / 72 = 16, passed as -16.
    HFONT handle = CreateFontA(height, 0, 0, 0, font.weight, font.italic ? TRUE : FALSE, font.underline ? TRUE : FALSE,
                               font.strikeout ? TRUE : FALSE, static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
    if (!handle) RaiseSystemCallFailure("CreateFontA");
    ++State().made.fonts;
    return OwnedFont(handle);
}

OwnedBitmap LoadBitmapPicture(forms::Picture picture) {
    // Every value but SplashPicture selects the second bitmap, so callers must sort out None and
    // ProgramIcon beforehand.
    const int id = picture == forms::Picture::SplashPicture ? PURGO_IDB_SPLASH : PURGO_IDB_KIBBO;
    auto bitmap =
        static_cast<HBITMAP>(LoadImageA(State().instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (!bitmap) RaiseSystemCallFailure("LoadImageA");
    ++State().made.bitmaps;
    return OwnedBitmap(bitmap);
}

// MulDiv rounds to nearest: 32 pixels become 48 at 144 dpi.
int PictureSize(int pixelsAt96Dpi) { return MulDiv(pixelsAt96Dpi, ScreenDpi(), 96); }

OwnedIcon LoadProgramIcon(int size) {
    auto icon = static_cast<HICON>(
        LoadImageA(State().instance, MAKEINTRESOURCEA(PURGO_IDI_PROGRAM), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (!icon) RaiseSystemCallFailure("LoadImageA");
    ++State().made.icons;
    return OwnedIcon(icon);
}

}  // namespace win32rt
