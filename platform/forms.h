#pragma once
// The forms run time: windows declared as data, their controls and events, the
// per-user settings store, the clock, the event pump and the process services.
// One back end implements it per platform (chosen at link time); no toolkit type
// appears here. Every failing operation raises the run-time error: the run time's
// standard error message, then the program ends.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Some constants below carry the system's own names, which <windows.h> defines as macros of the same
// values: those macros are set aside while this header declares the constants and are back after it,
// so the header compiles whatever was included before it.
#pragma push_macro("COLOR_ACTIVECAPTION")
#undef COLOR_ACTIVECAPTION
#pragma push_macro("COLOR_WINDOW")
#undef COLOR_WINDOW
#pragma push_macro("COLOR_WINDOWTEXT")
#undef COLOR_WINDOWTEXT
#pragma push_macro("COLOR_BTNFACE")
#undef COLOR_BTNFACE
#pragma push_macro("COLOR_BTNTEXT")
#undef COLOR_BTNTEXT
#pragma push_macro("MB_OK")
#undef MB_OK
#pragma push_macro("MB_ICONEXCLAMATION")
#undef MB_ICONEXCLAMATION
#pragma push_macro("MB_YESNO")
#undef MB_YESNO
#pragma push_macro("MB_ICONQUESTION")
#undef MB_ICONQUESTION
#pragma push_macro("IDYES")
#undef IDYES
#pragma push_macro("IDNO")
#undef IDNO

namespace forms {

// ---- Layout: a window and its controls, positions and sizes in twips ----

// System colours by their Windows index, so every back end maps the same roles.
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNTEXT = 18;

struct Color {
    bool system = true;  // true: index names a system colour; false: rgb below
    int index = COLOR_WINDOW;
    std::uint8_t red = 0, green = 0, blue = 0;

    static constexpr Color System(int sysIndex) { return Color{true, sysIndex, 0, 0, 0}; }
    static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color{false, 0, r, g, b}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

struct Font {
    std::string face;
    float points = 8.25f;
    int weight = 400;  // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int charset = 0;  // 0: ANSI
    friend bool operator==(const Font&, const Font&) = default;
};

enum class ControlKind { PictureBox, Label, Frame, CheckBox, CommandButton };

// Pictures that ship with the program; back ends load them from their resources.
enum class Picture { None, ProgramIcon, SplashPicture, KibboPicture };

enum class Alignment { Left, Center };

enum class Pointer { Default, Hourglass };

struct ControlLayout {
    ControlKind kind = ControlKind::Label;
    std::string name;
    std::string container;                         // "" for the window itself, else the name of a frame
    int left = 0, top = 0, width = 0, height = 0;  // twips, in the container's client area
    std::string caption;                           // '&' marks the access key
    std::optional<Font> font;                      // unset: the window's font
    std::optional<Color> foreColor;                // unset: the kind's usual colour
    std::optional<Color> backColor;                // unset: the kind's usual colour
    bool transparent = false;                      // background shows the container through
    Alignment alignment = Alignment::Left;         // labels wrap at word boundaries
    int tabIndex = 0;                              // order among the controls that take focus
    bool isDefault = false;                        // command button pressed by Enter
    Picture picture = Picture::None;               // drawn at natural size from the top-left, clipped
    bool autoSize = false;                         // picture box takes its picture's pixel size
    std::string toolTip;
};

struct FormLayout {
    std::string name;
    std::string caption;
    int clientWidth = 0, clientHeight = 0;  // twips
    Color backColor = Color::System(COLOR_WINDOW);
    Font font;
    Picture icon = Picture::None;
    Pointer pointer = Pointer::Default;
    bool movable = true;                  // false: dragging the title bar leaves the window in place
    bool flat = true;                     // two-dimensional look for the window and its controls
    std::vector<ControlLayout> controls;  // creation order; each control lies above those before it
};

// ---- Handlers ----

using ClickHandler = std::function<void()>;
using MouseMoveHandler = std::function<void(std::int16_t& button, std::int16_t& shift, float& x, float& y)>;

struct FormHandlers {
    std::function<void()> initialize;                        // the window object is created, before it is loaded
    std::function<void()> activate;                          // it becomes the program's active window
    std::function<void(std::int16_t& cancel)> unload;        // it is unloaded (session end, close request)
    std::map<std::string, ClickHandler, std::less<>> click;  // by control name
    std::map<std::string, MouseMoveHandler, std::less<>> mouseMove;  // by picture box name
};

using FormId = int;
using ControlId = int;

// ---- Program start ----

// Starts the run time, calls startup once, then handles events until End(); returns the exit status.
int Run(int argc, char** argv, void (*startup)());

// ---- Windows and controls ----

// Creates the window and its controls hidden, stores its id in form, then runs initialize; a bad layout raises the
// run-time error.
void Load(const FormLayout& layout, FormHandlers handlers, FormId& form);
// Returns the control of that name on the window; an unknown name raises the run-time error.
ControlId Control(FormId form, std::string_view name);
// Makes the window visible and the program's active window and returns at once; activate follows from the event pump
// when it was not active.
void Show(FormId form);
// Makes the window invisible; it stays loaded and keeps its place. Hiding a hidden window does nothing.
void Hide(FormId form);
// Draws the window and its controls on the screen before it returns; does nothing for a hidden window.
void Repaint(FormId form);
// Returns whether the window is visible.
bool IsVisible(FormId form);
// Sets a label's (or any control's) caption; it shows at the next paint.
void SetCaption(ControlId control, std::string_view text);
// Returns a check box's value: 0 unticked, 1 ticked, 2 grayed.
std::int16_t GetValue(ControlId checkBox);
// Sets a check box's value; when it changes, the box's click handler runs before this returns. A value other than 0, 1,
// 2 raises the run-time error.
void SetValue(ControlId checkBox, std::int16_t value);
// Enables or disables a control; a disabled one is greyed and takes no clicks or focus.
void SetEnabled(ControlId control, bool enabled);
// Returns the 32-bit handle of a picture box's own window, the owner that the shell sends icon messages to.
std::uint32_t WindowHandle(ControlId pictureBox);
// Returns the 32-bit handle of the icon shown in a picture box; a box without an icon raises the run-time error.
std::uint32_t PictureHandle(ControlId pictureBox);
// Returns the screen's horizontal twips per pixel (15 at 96 dpi).
float TwipsPerPixelX();

// ---- Settings store, per user ----

// Returns the stored text of app/section/key, or defaultText when the key is missing or unreadable.
std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultText);
// Stores text under app/section/key durably before it returns (creating the key); other instances read it at once.
// Returns "" when stored; when the store refuses, stores nothing and returns where and why (the system's reason).
std::string SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view text);

// ---- Time and events ----

// Returns monotonic seconds from an arbitrary origin; never goes back, unaffected by the time of day.
double Clock();
// Handles every window event that is pending, then returns; returns at once when none is pending.
void DoEvents();
// Handles the pending events; when none is pending, first blocks until one arrives or maxSeconds pass (negative: no
// limit).
void WaitForEvents(double maxSeconds);

// ---- Process and user services ----

inline constexpr int MB_OK = 0;
inline constexpr int MB_YESNO = 4;
inline constexpr int MB_ICONQUESTION = 32;
inline constexpr int MB_ICONEXCLAMATION = 48;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows a modal message box (style: buttons + icon, the first button the default) and returns the button pressed
// (IDYES, IDNO).
int MsgBox(std::string_view text, int style, std::string_view title);
// Sounds the system's default beep; silent where there is no sound.
void Beep();
// Ends the program at once: no further events or handlers run.
[[noreturn]] void End();
// Returns whether another instance of this program is running for this user.
bool PrevInstance();
// Returns the revision (fourth part) of the program's version.
int Revision();

}  // namespace forms

#pragma pop_macro("COLOR_ACTIVECAPTION")
#pragma pop_macro("COLOR_WINDOW")
#pragma pop_macro("COLOR_WINDOWTEXT")
#pragma pop_macro("COLOR_BTNFACE")
#pragma pop_macro("COLOR_BTNTEXT")
#pragma pop_macro("MB_OK")
#pragma pop_macro("MB_ICONEXCLAMATION")
#pragma pop_macro("MB_YESNO")
#pragma pop_macro("MB_ICONQUESTION")
#pragma pop_macro("IDYES")
#pragma pop_macro("IDNO")
