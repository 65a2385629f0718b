#pragma once
// The constants of platform/forms.h and platform/shell.h that carry names which <windows.h> and <shellapi.h>
// define as macros, as X(namespace, name): the back end checks that each has the system's value.
#define PURGO_SYSTEM_NAMED_CONSTANTS(X) \
    X(forms, COLOR_ACTIVECAPTION)       \
    X(forms, COLOR_WINDOW)              \
    X(forms, COLOR_WINDOWTEXT)          \
    X(forms, COLOR_BTNFACE)             \
    X(forms, COLOR_BTNTEXT)             \
    X(forms, MB_YESNO)                  \
    X(forms, MB_ICONQUESTION)           \
    X(forms, IDYES)                     \
    X(forms, IDNO)                      \
    X(shell, NIM_ADD)                   \
    X(shell, NIM_DELETE)                \
    X(shell, NIF_MESSAGE)               \
    X(shell, NIF_ICON)                  \
    X(shell, NIF_TIP)                   \
    X(shell, WM_MOUSEMOVE)              \
    X(shell, WM_LBUTTONDOWN)            \
    X(shell, WM_LBUTTONUP)              \
    X(shell, WM_LBUTTONDBLCLK)          \
    X(shell, WM_RBUTTONDOWN)            \
    X(shell, WM_RBUTTONUP)              \
    X(shell, WM_MBUTTONDOWN)            \
    X(shell, WM_MBUTTONUP)              \
    X(shell, SHERB_NOCONFIRMATION)      \
    X(shell, SHERB_NOPROGRESSUI)        \
    X(shell, SHERB_NOSOUND)             \
    X(shell, SW_SHOWNORMAL)
