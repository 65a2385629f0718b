#pragma once
// The Windows headers for the back end. The two interfaces come first: <windows.h> defines
// macros with the names of some of their constants (COLOR_WINDOW, MB_YESNO, IDYES), which
// would break their declarations if they came after it.
#include "platform/forms.h"
#include "platform/shell.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
