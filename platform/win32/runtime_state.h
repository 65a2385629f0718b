#pragma once
// What the Win32 forms run time keeps about loaded windows and their controls.
// Internal to the back end; the program sees only the ids of platform/forms.h.

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/gdi_handle.h"

namespace win32rt {

// Load records what the program declares; windows, fonts, brushes and pictures are made when the window is first
// shown (a tray icon's owner alone earlier, when the program asks for its handle).
struct ControlState {
    forms::FormId form = 0;
    forms::ControlLayout layout;  // the caption here is the current one
    HWND hwnd = nullptr;
    HFONT font = nullptr;  // ownFont, or its window's font
    OwnedFont ownFont;     // a font of its own from the layout
    Brush backBrush;
    COLORREF foreColor = 0;
    COLORREF backColor = 0;
    std::int16_t value = 0;  // check boxes only
    bool enabled = true;
    OwnedBitmap bitmap;    // picture boxes showing a bitmap, loaded at their first paint
    OwnedIcon icon;        // picture boxes showing the program icon
    OwnedIcon smallIcon;   // the same icon at the system's small-icon size, for the notification area
    bool pressed = false;  // a left button went down on it and is not yet released
};

struct FormState {
    forms::FormLayout layout;
    forms::FormHandlers handlers;
    HWND hwnd = nullptr;  // null until the window is first shown
    OwnedFont font;
    Brush backBrush;
    OwnedIcon bigIcon, smallIcon;  // the title bar's and task switcher's icons, when the layout gives one
    bool loaded = false;
    bool shown = false;        // what the program last asked for: Show or Hide
    bool showPosted = false;   // a Show waits in the queue behind the activate handler
    bool placed = false;       // centred once, then it keeps its place
    bool positioning = false;  // the run time itself is moving it
    bool shownBefore = false;
    unsigned activationSerial = 0;  // one activate handler run per activation
    std::vector<forms::ControlId> controls;
};

// How many of each the run time has made since the process started: what tests look at to see what a step costs.
struct MadeCounts {
    int windows = 0;
    int fonts = 0;
    int brushes = 0;
    int bitmaps = 0;
    int icons = 0;
};

struct RuntimeState {
    HINSTANCE instance = nullptr;
    HWND owner = nullptr;  // hidden top-level owner: no taskbar buttons, receives broadcasts
    UINT taskbarCreatedMessage = 0;
    forms::FormId activeForm = 0;  // the program's active window, 0 for none
    bool unloading = false;
    std::vector<FormState> forms;        // id - 1
    std::vector<ControlState> controls;  // id - 1
    MadeCounts made;
};

RuntimeState& State();

// Looks up by id; an id the run time never gave out raises the run-time error.
FormState& FormAt(forms::FormId id);
ControlState& ControlAt(forms::ControlId id);
// The form or control that owns a window, or 0.
forms::FormId FormOf(HWND hwnd);
forms::ControlId ControlOf(HWND hwnd);

// Raises the run-time error for a layout the run time cannot make (no size, a nameless, negative or repeated
// control, a container that is not in the layout); returns for any other.
void CheckLayout(const forms::FormLayout& layout);
// Makes the window and its controls, fonts, brushes and pictures when they do not exist yet; failure raises the
// run-time error.
void Realize(forms::FormId id);
// Realizes the window and shows it at once, placing it the first time; the program's active window is unchanged.
void ShowRealized(forms::FormId id);
// Shows now every window whose show still waits in the queue: a modal box goes above them, as the program asked.
void ShowPendingWindows();
// The control's own window, made alone (message-only) when its window has not been shown yet, so the shell can
// send it messages; the same handle becomes the child of the window when that is made.
HWND ControlWindow(forms::ControlId id);
// Makes a window, counting it; failure raises the run-time error.
HWND MakeWindow(DWORD exStyle, const char* windowClass, const char* text, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu);
// Loads the picture box's bitmap when it has none; failure raises the run-time error.
HBITMAP BitmapOf(ControlState& control);

// Window classes and the hidden owner window; called once by Run.
void RegisterWindowClasses();
void CreateOwnerWindow();

// Unloads every loaded window, running their unload handlers; ends the program when none stays loaded.
void UnloadAll();
// Unloads one window after its unload handler allows it; ends the program when it was the last.
void UnloadForm(forms::FormId id);
// A close request on a shown window (Alt+F4, a task manager): its unload handler runs; unless that cancels or
// ends the program, the window is hidden and stays loaded.
void CloseRequested(forms::FormId id);

// A user's click on a control: a check box goes 0 <-> 1 first, then the click handler runs.
void ClickedByUser(forms::ControlId id);
// Runs the control's click handler, if it has one.
void RunClick(forms::ControlId id);
// The check state a check box shows for a value (0 unticked, 1 ticked, 2 grayed).
UINT CheckStateOf(std::int16_t value);

// Runs the activate handler from the event pump for the window's current activation.
void PostActivation(forms::FormId id);

// Delivers a message to its dialog-style window first (Tab, Enter, access keys), else dispatches it.
void DispatchOne(MSG& msg);

// Takes the per-user instance mutex; called once by Run before the program starts.
void ClaimInstance();
// The shell's new-taskbar notice reached the owner window.
void NotifyTaskbarCreated();
// Whether the shell is emptying the bin for the program; its progress window handles messages meanwhile.
bool ShellIsEmptying();
// Ends the program as soon as the emptying under way has finished, instead of now.
void EndWhenEmptied();
// Adds again each icon whose add the shell refused; what is still refused is tried again later, less often.
void RetryRefusedIconAdds();
// Deletes every notification-area icon this process added and has not deleted; results are not examined.
void DeleteAddedIcons();

// Window procedure messages private to the run time.
// Both go to the hidden owner window, so a window not made yet can have them queued.
inline constexpr UINT kActivateMessage = WM_APP + 1;  // wParam: the activation serial, lParam: the form
inline constexpr UINT kShowMessage = WM_APP + 2;      // lParam: the form
// The owner window's timer that retries refused icon adds.
inline constexpr UINT_PTR kAddRetryTimer = 1;

// Class names.
inline constexpr const char* kFormClass = "PurgoForm";
inline constexpr const char* kPictureClass = "PurgoPicture";
inline constexpr const char* kLabelClass = "PurgoLabel";
inline constexpr const char* kOwnerClass = "PurgoOwner";

// First child control id; below it are IDOK and IDCANCEL, which the dialog manager sends for Enter and Esc.
inline constexpr int kFirstControlId = 100;

}  // namespace win32rt
