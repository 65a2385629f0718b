#pragma once
// Purgo's four pictures, drawn.
#include <string>

#include "canvas.h"

namespace gen_assets {

// purgo.ico: the window and tray icon, 32x32 and 16x16 pixel art.
std::string IconFile();
// splash.bmp before encoding: the word and the freshly emptied bin.
Canvas DrawSplash();
// kibbo.bmp before encoding: the notice window's helper next to a little bin.
Canvas DrawKibbo();
// purgo.svg: the scalable desktop icon.
std::string BinSvg();

}  // namespace gen_assets
