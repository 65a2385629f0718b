#pragma once
// Purgo's four pictures, drawn.
#include <string>

#include "canvas.h"

namespace gen_assets {

// purgo.ico: the window and tray icon, 32x32 and 16x16 pixel art.
std::string iconFile();
// splash.bmp before encoding: the word and the freshly emptied bin.
Canvas drawSplash();
// kibbo.bmp before encoding: the notice window's helper next to a little bin.
Canvas drawKibbo();
// purgo.svg: the scalable desktop icon.
std::string binSvg();

}  // namespace gen_assets
