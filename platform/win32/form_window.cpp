// A loaded window's life: its window and controls made from the layout, shown, clicked and unloaded.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/win32/gdi_resources.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"
#include "platform/win32/system_libraries.h"

namespace win32rt {

namespace {

constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS;  // caption, no system menu, no buttons
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME;

int ToPixels(int twips) { return static_cast<int>(std::lround(static_cast<float>(twips) / forms::TwipsPerPixelX())); }

// The control's top-left corner in the window's client area, in twips, through its chain of containers.
POINT PositionInWindow(const forms::FormLayout& layout, const forms::ControlLayout& control, int depth = 0) {
    POINT p{control.left, control.top};
    if (control.container.empty()) return p;
    const auto container = std::find_if(layout.controls.begin(), layout.controls.end(),
                                        [&](const forms::ControlLayout& c) { return c.name == control.container; });
    if (container == layout.controls.end() || depth > static_cast<int>(layout.controls.size()))
        RaiseRunTimeError(kObjectRequired, "Object required (no container " + control.container + ")");
    const POINT origin = PositionInWindow(layout, *container, depth + 1);
    return POINT{origin.x + p.x, origin.y + p.y};
}

forms::Color DefaultForeColor(forms::ControlKind) { return forms::Color::System(COLOR_BTNTEXT); }
forms::Color DefaultBackColor(forms::ControlKind) { return forms::Color::System(COLOR_BTNFACE); }

// The class and styles of a control's window.
struct ChildClass {
    const char* name = "BUTTON";
    DWORD style = 0;
    DWORD exStyle = 0;
};

ChildClass ClassOf(const FormState& form, const forms::ControlLayout& c) {
    ChildClass k;
    // Siblings above a control cover it; a transparent label alone shows what lies beneath it.
    k.style = WS_CHILD | WS_VISIBLE | (c.transparent ? 0 : WS_CLIPSIBLINGS);
    switch (c.kind) {
        case forms::ControlKind::PictureBox:
            k.name = kPictureClass;
            k.style |= WS_TABSTOP;
            break;
        case forms::ControlKind::Label:
            k.name = kLabelClass;
            if (c.transparent) k.exStyle |= WS_EX_TRANSPARENT;
            break;
        case forms::ControlKind::Frame:
            k.style |= BS_GROUPBOX;
            if (form.layout.flat) k.style |= BS_FLAT;
            break;
        case forms::ControlKind::CheckBox:
            // Not the automatic kind: a user's click goes 0 <-> 1 only, so the run time sets the state itself.
            k.style |= BS_3STATE | WS_TABSTOP;
            if (form.layout.flat) k.style |= BS_FLAT;
            break;
        case forms::ControlKind::CommandButton:
            k.style |= (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
            break;
    }
    return k;
}

HMENU ChildMenu(forms::ControlId id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + id)); }

void AddToolTip(const FormState& form, HWND control, const std::string& text) {
    // Only tips need comctl32, and under Wine it costs most of a megabyte once loaded: not before the first tip.
    InitCommonControlsFromSystem();
    HWND tip = MakeWindow(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd, nullptr);
    TTTOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V1_SIZE;  // the oldest layout, understood by every common-controls version
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = form.hwnd;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<char*>(text.c_str());
    if (!SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info))) RaiseSystemCallFailure("TTM_ADDTOOL");
}

// Tab order is the children's z-order for the dialog manager: lowest tab index on top.
void ArrangeTabOrder(const FormState& form) {
    std::vector<forms::ControlId> order = form.controls;
    std::stable_sort(order.begin(), order.end(), [](forms::ControlId a, forms::ControlId b) {
        const int ta = ControlAt(a).layout.tabIndex, tb = ControlAt(b).layout.tabIndex;
        if (ta != tb) return ta < tb;
        return a > b;  // equal indexes: the later control lies above
    });
    HWND after = HWND_TOP;
    for (forms::ControlId id : order) {
        HWND hwnd = ControlAt(id).hwnd;
        if (!SetWindowPos(hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
            RaiseSystemCallFailure("SetWindowPos");
        after = hwnd;
    }
}

void RealizeControl(forms::ControlId id) {
    ControlState& control = ControlAt(id);
    const FormState& form = FormAt(control.form);
    const forms::ControlLayout& c = control.layout;
    // Colours, brush and font exist before the window's first messages ask for them.
    control.foreColor = ColorOf(c.foreColor.value_or(DefaultForeColor(c.kind)));
    control.backColor = ColorOf(c.backColor.value_or(DefaultBackColor(c.kind)));
    control.backBrush = BrushOf(c.backColor.value_or(DefaultBackColor(c.kind)));
    if (c.font) control.ownFont = CreateFontOf(*c.font);
    control.font = c.font ? control.ownFont.get() : form.font.get();

    const POINT at = PositionInWindow(form.layout, c);
    RECT r{ToPixels(at.x), ToPixels(at.y), ToPixels(at.x) + ToPixels(c.width), ToPixels(at.y) + ToPixels(c.height)};
    if (c.picture == forms::Picture::ProgramIcon) {
        if (!control.icon) control.icon = LoadProgramIcon(PictureSize(32));
    } else if (c.picture != forms::Picture::None && c.autoSize) {
        BITMAP info{};
        if (!GetObjectA(BitmapOf(control), sizeof info, &info)) RaiseSystemCallFailure("GetObjectA");
        r.right = r.left + PictureSize(info.bmWidth);
        r.bottom = r.top + PictureSize(info.bmHeight);
    }

    if (control.hwnd) {
        // Made alone before (a tray icon's owner): it keeps its handle and joins the window.
        if (!SetParent(control.hwnd, form.hwnd)) RaiseSystemCallFailure("SetParent");
        if (!SetWindowPos(control.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                          SWP_NOZORDER | SWP_NOACTIVATE))
            RaiseSystemCallFailure("SetWindowPos");
        SetWindowTextA(control.hwnd, c.caption.c_str());
    } else {
        const ChildClass k = ClassOf(form, c);
        control.hwnd = MakeWindow(k.exStyle, k.name, c.caption.c_str(), k.style, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, form.hwnd, ChildMenu(id));
    }
    SendMessageA(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    if (c.kind == forms::ControlKind::CheckBox && control.value != 0)
        SendMessageA(control.hwnd, BM_SETCHECK, control.value == 1 ? BST_CHECKED : BST_INDETERMINATE, 0);
    if (!control.enabled) EnableWindow(control.hwnd, FALSE);
    if (c.kind == forms::ControlKind::CommandButton && c.isDefault)
        SendMessageA(form.hwnd, DM_SETDEFID, static_cast<WPARAM>(kFirstControlId + id), 0);
    if (!c.toolTip.empty()) AddToolTip(form, control.hwnd, c.toolTip);
}

void CentreOnScreen(FormState& form) {
    RECT r{};
    GetWindowRect(form.hwnd, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    form.placed = true;
    form.positioning = true;
    SetWindowPos(form.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    form.positioning = false;
}

// Runs the window's unload handler; returns whether it asked to cancel.
bool RunUnloadHandler(forms::FormId id) {
    std::int16_t cancel = 0;
    const auto handler = FormAt(id).handlers.unload;
    if (handler) handler(cancel);
    return cancel != 0;
}

}  // namespace

HWND MakeWindow(DWORD exStyle, const char* windowClass, const char* text, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu) {
    HWND hwnd = CreateWindowExA(exStyle, windowClass, text, style, x, y, width, height, parent, menu, State().instance,
                                nullptr);
    if (!hwnd) RaiseSystemCallFailure("CreateWindowExA");
    ++State().made.windows;
    return hwnd;
}

HBITMAP BitmapOf(ControlState& control) {
    if (!control.bitmap) control.bitmap = LoadBitmapPicture(control.layout.picture);
    return control.bitmap.get();
}

HWND ControlWindow(forms::ControlId id) {
    ControlState& control = ControlAt(id);
    if (control.hwnd) return control.hwnd;
    if (FormAt(control.form).hwnd) RaiseRunTimeError(kObjectRequired, "Object required");
    // Message-only until its window is made: it receives what the shell sends and shows nothing.
    const ChildClass k = ClassOf(FormAt(control.form), control.layout);
    HWND hwnd =
        MakeWindow(k.exStyle, k.name, control.layout.caption.c_str(), k.style, 0, 0, 0, 0, HWND_MESSAGE, ChildMenu(id));
    ControlAt(id).hwnd = hwnd;
    return hwnd;
}

void Realize(forms::FormId id) {
    if (FormAt(id).hwnd) return;
    {
        FormState& form = FormAt(id);
        form.font = CreateFontOf(form.layout.font);
        form.backBrush = BrushOf(form.layout.backColor);
    }
    const forms::FormLayout& layout = FormAt(id).layout;
    RECT r{0, 0, ToPixels(layout.clientWidth), ToPixels(layout.clientHeight)};
    if (!AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle)) RaiseSystemCallFailure("AdjustWindowRectEx");
    HWND hwnd = MakeWindow(kFormExStyle, kFormClass, layout.caption.c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                           r.right - r.left, r.bottom - r.top, State().owner, nullptr);
    FormAt(id).hwnd = hwnd;
    if (layout.icon == forms::Picture::ProgramIcon) {
        FormState& form = FormAt(id);
        form.bigIcon = LoadProgramIcon(32);
        form.smallIcon = LoadProgramIcon(16);
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(form.bigIcon.get()));
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(form.smallIcon.get()));
    }
    const std::vector<forms::ControlId> controls = FormAt(id).controls;
    for (forms::ControlId c : controls) RealizeControl(c);
    ArrangeTabOrder(FormAt(id));
}

void CheckLayout(const forms::FormLayout& layout) {
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (window size of " + layout.name + ")");
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const auto& c = layout.controls[i];
        if (c.name.empty() || c.width < 0 || c.height < 0)
            RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (control " + c.name + ")");
        for (std::size_t j = 0; j < i; ++j)
            if (layout.controls[j].name == c.name)
                RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (two controls named " + c.name + ")");
        PositionInWindow(layout, c);
    }
}

void RunClick(forms::ControlId id) {
    const ControlState& control = ControlAt(id);
    const auto& handlers = FormAt(control.form).handlers.click;
    const auto it = handlers.find(control.layout.name);
    if (it == handlers.end() || !it->second) return;
    const forms::ClickHandler handler = it->second;  // the handler may load windows and move the tables
    handler();
}

UINT CheckStateOf(std::int16_t value) {
    return value == 1 ? BST_CHECKED : value == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
}

void ClickedByUser(forms::ControlId id) {
    ControlState& control = ControlAt(id);
    if (control.layout.kind == forms::ControlKind::CheckBox) {
        control.value = control.value == 0 ? 1 : 0;  // a grayed box becomes unticked
        if (control.hwnd) SendMessageA(control.hwnd, BM_SETCHECK, CheckStateOf(control.value), 0);
    }
    RunClick(id);
}

void PostActivation(forms::FormId id) {
    FormState& form = FormAt(id);
    ++form.activationSerial;
    PostMessageA(State().owner, kActivateMessage, form.activationSerial, static_cast<LPARAM>(id));
}

void ShowRealized(forms::FormId id) {
    Realize(id);
    FormState& f = FormAt(id);
    if (!f.placed) CentreOnScreen(f);
    const bool firstShowing = !f.shownBefore;
    f.shownBefore = true;
    ShowWindow(f.hwnd, SW_SHOW);
    SetForegroundWindow(f.hwnd);
    SetActiveWindow(f.hwnd);
    if (firstShowing) {
        HWND first = GetNextDlgTabItem(f.hwnd, nullptr, FALSE);
        if (first) SendMessageA(f.hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
}

void ShowPendingWindows() {
    for (std::size_t i = 0; i < State().forms.size(); ++i) {
        const FormState& f = State().forms[i];
        if (f.loaded && f.shown && !f.hwnd) ShowRealized(static_cast<forms::FormId>(i + 1));
    }
}

void UnloadForm(forms::FormId id) {
    if (RunUnloadHandler(id)) return;
    // The handler may have unloaded it itself; the table, not FormAt, says so without raising an error.
    FormState& unloaded = State().forms.at(static_cast<std::size_t>(id - 1));
    if (!unloaded.loaded) return;
    unloaded.loaded = false;
    if (State().activeForm == id) State().activeForm = 0;
    // Its controls go with it; one made alone (a tray icon's owner) is destroyed by itself.
    for (forms::ControlId c : unloaded.controls) {
        HWND& control = State().controls.at(static_cast<std::size_t>(c - 1)).hwnd;
        if (control && !unloaded.hwnd) DestroyWindow(control);
        control = nullptr;
    }
    if (unloaded.hwnd) DestroyWindow(unloaded.hwnd);
    unloaded.hwnd = nullptr;
    const auto& all = State().forms;
    if (std::none_of(all.begin(), all.end(), [](const FormState& f) { return f.loaded; })) forms::End();
}

void CloseRequested(forms::FormId id) {
    // Not unloaded: the program shows its windows again later (the options dialog at the next right press) and
    // never loads them twice, so a window gone from the tables would be a run-time error then.
    if (!RunUnloadHandler(id)) forms::Hide(id);
}

void UnloadAll() {
    auto& state = State();
    if (state.unloading) return;
    state.unloading = true;
    for (std::size_t i = 0; i < state.forms.size(); ++i)
        if (state.forms[i].loaded) UnloadForm(static_cast<forms::FormId>(i + 1));
    state.unloading = false;
}

}  // namespace win32rt
