// What the Win32 forms run time makes at Load, for a tray icon's owner, and at the first Show: a window and its
// controls are only recorded at Load, and what the program declares before the first Show is what appears.
// Prints each failed check and ends with status 1 when any failed, 0 otherwise.
#include "platform/win32/windows_api.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/win32/runtime_state.h"

namespace {

int g_failures = 0;

void Check(bool passed, const char* what, int line) {
    if (passed) return;
    std::printf("FAILED (line %d): %s\n", line, what);
    ++g_failures;
}
#define CHECK(condition) Check((condition), #condition, __LINE__)

using namespace forms;

ControlLayout Make(ControlKind kind, const char* name, int top, int width, int height, int tabIndex) {
    ControlLayout c;
    c.kind = kind;
    c.name = name;
    c.top = top;
    c.width = width;
    c.height = height;
    c.tabIndex = tabIndex;
    return c;
}

FormLayout Window() {
    FormLayout f;
    f.name = "Lazy";
    f.caption = "Lazy";
    f.clientWidth = 4680;
    f.clientHeight = 3600;
    f.font = Font{"MS Sans Serif", 8.25f, 400};
    f.icon = Picture::ProgramIcon;
    ControlLayout label = Make(ControlKind::Label, "Label1", 0, 3000, 255, 5);
    label.font = Font{"Times New Roman", 9.0f, 400};
    label.backColor = Color::Rgb(255, 255, 255);
    ControlLayout splash = Make(ControlKind::PictureBox, "Picture2", 300, 600, 600, 4);
    splash.picture = Picture::SplashPicture;
    splash.autoSize = true;
    splash.toolTip = "Splash";
    ControlLayout icon = Make(ControlKind::PictureBox, "Picture1", 900, 615, 615, 0);
    icon.picture = Picture::ProgramIcon;
    ControlLayout button = Make(ControlKind::CommandButton, "Command1", 2200, 1500, 500, 3);
    button.isDefault = true;
    f.controls = {label,
                  splash,
                  icon,
                  Make(ControlKind::CheckBox, "Check1", 1600, 3000, 255, 1),
                  Make(ControlKind::CheckBox, "Check2", 1900, 3000, 255, 2),
                  button};
    return f;
}

bool operator==(const win32rt::MadeCounts& a, const win32rt::MadeCounts& b) {
    return a.windows == b.windows && a.fonts == b.fonts && a.brushes == b.brushes && a.bitmaps == b.bitmaps &&
           a.icons == b.icons;
}

HWND WindowOf(ControlId control) { return win32rt::ControlAt(control).hwnd; }

void Checks() {
    const auto& made = win32rt::State().made;
    std::vector<std::string> calls;
    float reportedX = -1;
    FormHandlers handlers;
    handlers.initialize = [&calls] { calls.push_back("initialize"); };
    handlers.activate = [&calls] { calls.push_back("activate"); };
    handlers.click["Check1"] = [&calls] { calls.push_back("Check1"); };
    handlers.mouseMove["Picture1"] = [&calls, &reportedX](std::int16_t&, std::int16_t&, float& x, float&) {
        calls.push_back("move");
        reportedX = x;
    };

    // Load and everything the program declares before showing: nothing made.
    const win32rt::MadeCounts atStart = made;
    FormId form = 0;
    Load(Window(), handlers, form);
    SetCaption(Control(form, "Label1"), "Build 7");
    SetValue(Control(form, "Check1"), 1);
    SetValue(Control(form, "Check2"), 2);
    SetEnabled(Control(form, "Command1"), false);
    CHECK(GetValue(Control(form, "Check2")) == 2);
    CHECK(!IsVisible(form));
    CHECK(made == atStart);
    CHECK(win32rt::FormAt(form).hwnd == nullptr);

    // The tray icon's owner: its window alone, and the shell's callback reaches the program with X in twips.
    const auto owner = reinterpret_cast<HWND>(static_cast<std::intptr_t>(WindowHandle(Control(form, "Picture1"))));
    CHECK(IsWindow(owner) != FALSE);
    CHECK(WindowHandle(Control(form, "Picture1")) ==
          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(owner)));
    CHECK(PictureHandle(Control(form, "Picture1")) != 0);
    win32rt::MadeCounts ownerOnly = atStart;
    ownerOnly.windows += 1;
    ownerOnly.icons += 1;  // the small icon the shell shows
    CHECK(made == ownerOnly);
    PostMessageA(owner, WM_MOUSEMOVE, 0, WM_LBUTTONDOWN);
    DoEvents();
    CHECK(reportedX == static_cast<float>(WM_LBUTTONDOWN) * TwipsPerPixelX());

    // Shown and hidden again before the event pump runs (the splash switched off): still nothing more made.
    Show(form);
    CHECK(IsVisible(form));
    Hide(form);
    DoEvents();
    CHECK(!IsVisible(form));
    CHECK(made == ownerOnly);
    CHECK((calls == std::vector<std::string>{"initialize", "Check1", "move"}));

    // The first real show makes the window with what was declared, around the owner's same handle.
    Show(form);
    const double deadline = Clock() + 60;
    while ((win32rt::FormAt(form).hwnd == nullptr || calls.back() != "activate") && Clock() < deadline)
        WaitForEvents(1);
    HWND window = win32rt::FormAt(form).hwnd;
    CHECK(window != nullptr && IsWindowVisible(window));
    CHECK(calls.back() == "activate");
    CHECK(GetParent(owner) == window);
    CHECK(WindowOf(Control(form, "Picture1")) == owner);
    CHECK(SendMessageA(WindowOf(Control(form, "Check1")), BM_GETCHECK, 0, 0) == BST_CHECKED);
    CHECK(SendMessageA(WindowOf(Control(form, "Check2")), BM_GETCHECK, 0, 0) == BST_INDETERMINATE);
    CHECK(IsWindowEnabled(WindowOf(Control(form, "Command1"))) == FALSE);
    char text[32] = {};
    GetWindowTextA(WindowOf(Control(form, "Label1")), text, sizeof text);
    CHECK(std::string(text) == "Build 7");
    CHECK(made.fonts == atStart.fonts + 2);      // the window's and the label's
    CHECK(made.brushes == atStart.brushes + 1);  // the label's own colour
    CHECK(made.bitmaps == atStart.bitmaps + 1);  // the splash, sized by its picture
    CHECK(made.windows > ownerOnly.windows);

    // A user's click reaches the value the program reads.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(win32rt::kFirstControlId + Control(form, "Check1"), BN_CLICKED),
                 reinterpret_cast<LPARAM>(WindowOf(Control(form, "Check1"))));
    CHECK(GetValue(Control(form, "Check1")) == 0);
    Hide(form);
    CHECK(!IsVisible(form));
}

void Startup() {
    Checks();
    std::printf(g_failures ? "%d check(s) failed\n" : "all checks passed\n", g_failures);
    std::fflush(stdout);
    ExitProcess(g_failures ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv, Startup); }
