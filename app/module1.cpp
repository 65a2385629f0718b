/*
 * Defines the shared tray icon flag, which starts as false.
 */
#include "app/module1.h"

namespace Module1 {
std::int16_t TrayIconShown = 0;
}
