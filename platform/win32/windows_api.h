#pragma once
// The Windows headers for the back end.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
