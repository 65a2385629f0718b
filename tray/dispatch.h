#pragma once
// The tray icon's mouse actions, as the owner picture box receives them.
#include <cstdint>

namespace Form1 {

// Receives the tray icon's mouse actions: left press empties the bin, right press opens the options.
void Picture1_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);

}  // namespace Form1
