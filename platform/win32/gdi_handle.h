#pragma once
// Owners of the fonts, brushes, bitmaps and icons the run time makes: move-only, each frees its handle when
// destroyed (DeleteObject, DestroyIcon). Handles the system shares (system-colour brushes) are never put in one.

#include "platform/win32/windows_api.h"

#include <memory>
#include <type_traits>

namespace win32rt {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};

using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The brush of a colour: a system colour's shared brush, or one made for an RGB value and owned here.
struct Brush {
    HBRUSH handle = nullptr;
    OwnedBrush made;  // set when handle was made for this colour
};

}  // namespace win32rt
