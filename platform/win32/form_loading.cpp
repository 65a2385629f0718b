// Creating windows and their controls from the layouts the program declares.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/win32/gdi_resources.h"
#include "platform/win32/runtime_error.h"
#include "platform/win32/runtime_state.h"

namespace forms {

using namespace win32rt;

namespace {

// Used both to size and to create the window, so the computed frame matches the real one.
// WS_VISIBLE is absent, so a loaded form stays hidden until something shows it.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS;  // caption, no system menu, no buttons
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME;

// Rounds to the nearest pixel, for vertical measures as well: at 15 twips per pixel, 100 twips are
// 6.67 and give 7.
int ToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<float>(twips) / forms::TwipsPerPixelX()));
}

// The control's top-left corner in the window's client area, in twips, through its chain of containers.
POINT PositionInWindow(const forms::FormLayout& layout, const forms::ControlLayout& control, int depth = 0) {
    POINT p{control.left, control.top};
    if (control.container.empty()) return p;
    const auto container = std::find_if(layout.controls.begin(), layout.controls.end(),
                                        [&](const forms::ControlLayout& c) { return c.name == control.container; });
    // A chain without a loop passes no control twice, so a depth beyond the number of controls
    // means that containers enclose each other. The recursion then ends with the same error as for
    // an unknown name.
    if (container == layout.controls.end() || depth > static_cast<int>(layout.controls.size()))
        RaiseRunTimeError(kObjectRequired, "Object required (no container " + control.container + ")");
    // Offsets add up outwards: a control at left 100 in a frame at left 200 lies at 300 in the
    // window.
    const POINT origin = PositionInWindow(layout, *container, depth + 1);
    return POINT{origin.x + p.x, origin.y + p.y};
}

// Runs before Load stores or creates anything, so a bad layout is reported while no half-built
// form exists.
void CheckLayout(const forms::FormLayout& layout) {
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (window size of " + layout.name + ")");
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const auto& c = layout.controls[i];
        if (c.name.empty() || c.width < 0 || c.height < 0)
            RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (control " + c.name + ")");
        // Comparing with earlier controls only still tests each pair once. Names must be unique
        // because look-ups by name stop at the first match.
        for (std::size_t j = 0; j < i; ++j)
            if (layout.controls[j].name == c.name)
                RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value (two controls named " + c.name + ")");
        // Called for its check of the container chain; the position is thrown away.
        PositionInWindow(layout, c);
    }
}

forms::Color DefaultForeColor(forms::ControlKind) { return forms::Color::System(COLOR_BTNTEXT); }
forms::Color DefaultBackColor(forms::ControlKind) { return forms::Color::System(COLOR_BTNFACE); }

// Every control becomes a direct child of the form window, even one inside a frame, which is why r
// must already be in the form's client pixels. Kinds that set no class of their own are variants
// of the system's BUTTON class.
HWND CreateChild(const FormState& form, const forms::ControlLayout& c, int id, RECT r) {
    const char* cls = "BUTTON";
    // Siblings above a control cover it; a transparent label alone shows what lies beneath it.
    DWORD style = WS_CHILD | WS_VISIBLE | (c.transparent ? 0 : WS_CLIPSIBLINGS);
    DWORD exStyle = 0;
    switch (c.kind) {
        case forms::ControlKind::PictureBox:
            cls = kPictureClass;
            style |= WS_TABSTOP;
            break;
        case forms::ControlKind::Label:
            cls = kLabelClass;
            if (c.transparent) exStyle |= WS_EX_TRANSPARENT;
            break;
        case forms::ControlKind::Frame:
            style |= BS_GROUPBOX;
            if (form.layout.flat) style |= BS_FLAT;
            break;
        case forms::ControlKind::CheckBox:
            // Not the automatic kind: a user's click goes 0 <-> 1 only, so the run time sets the state itself.
            style |= BS_3STATE | WS_TABSTOP;
            if (form.layout.flat) style |= BS_FLAT;
            break;
        case forms::ControlKind::CommandButton:
            style |= (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
            break;
    }
    // For a child window the menu argument carries the control's id instead of a menu.
    HWND hwnd = CreateWindowExA(exStyle, cls, c.caption.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, form.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                State().instance, nullptr);
    if (!hwnd) RaiseSystemCallFailure("CreateWindowExA");
    return hwnd;
}

void AddToolTip(const FormState& form, HWND control, const std::string& text) {
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form.hwnd, nullptr, State().instance,
                               nullptr);
    if (!tip) RaiseSystemCallFailure("CreateWindowExA(tooltip)");
    TTTOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V1_SIZE;  // the oldest layout, understood by every common-controls version
    // uId holds a window handle rather than a number, and the tooltip subclasses that control to
    // see its mouse messages, so the event pump need not relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = form.hwnd;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<char*>(text.c_str());
    if (!SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info))) RaiseSystemCallFailure("TTM_ADDTOOL");
}

// Tab order is the children's z-order for the dialog manager: lowest tab index on top.
void ArrangeTabOrder(const FormState& form) {
    // Sorts a copy, so form.controls keeps its creation order. With ids 1, 2 and 3 at tab indexes
    // 2, 1 and 1, the order is 3, 2, 1.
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
        // Each window goes directly beneath the one placed before it, so the sorted list becomes
        // the z-order from the top down.
        after = hwnd;
    }
}

void CreateControl(forms::FormId formId, const forms::ControlLayout& c) {
    auto& state = State();
    FormState& form = FormAt(formId);
    ControlState control;
    control.form = formId;
    control.layout = c;
    control.foreColor = ColorOf(c.foreColor.value_or(DefaultForeColor(c.kind)));
    control.backColor = ColorOf(c.backColor.value_or(DefaultBackColor(c.kind)));
    control.backBrush = BrushOf(c.backColor.value_or(DefaultBackColor(c.kind)));
    if (c.font) control.ownFont.reset(CreateFontOf(*c.font));
    // The control's own font is owned by its record; otherwise the handle is borrowed from the
    // form, whose font must outlive the control's use of it.
    control.font = c.font ? control.ownFont.get() : form.font.get();

    const POINT at = PositionInWindow(form.layout, c);
    // Position and size are rounded separately, so equal widths give equal pixels wherever the
    // control lies. At 15 twips per pixel, left 100 and width 100 give 7 and 14, whereas rounding
    // the right edge of 200 would give 13.
    RECT r{ToPixels(at.x), ToPixels(at.y), ToPixels(at.x) + ToPixels(c.width), ToPixels(at.y) + ToPixels(c.height)};
    if (c.picture == forms::Picture::ProgramIcon) {
        control.icon.reset(LoadProgramIcon(32));
        // The icon's own 16-pixel image, drawn for that size, rather than the shell shrinking the 32-pixel one.
        control.smallIcon.reset(LoadProgramIcon(GetSystemMetrics(SM_CXSMICON)));
    } else if (c.picture != forms::Picture::None) {
        control.bitmap.reset(LoadBitmapPicture(c.picture));
        // The top-left corner stays put and the layout's size gives way to the bitmap's own
        // pixels, with no twips conversion.
        if (c.autoSize) {
            BITMAP info{};
            if (!GetObjectA(control.bitmap.get(), sizeof info, &info)) RaiseSystemCallFailure("GetObjectA");
            r.right = r.left + info.bmWidth;
            r.bottom = r.top + info.bmHeight;
        }
    }

    state.controls.push_back(std::move(control));
    // Ids count from 1 across all forms: with four controls already stored, the next one gets 5.
    const auto id = static_cast<forms::ControlId>(state.controls.size());
    form.controls.push_back(id);
    // The window exists before its messages ask for colours and fonts: look-ups by handle find it from here on.
    HWND hwnd = CreateChild(form, c, kFirstControlId + id, r);
    // The local record was moved from above, so the handle must go into the stored one.
    ControlState& stored = state.controls.back();
    stored.hwnd = hwnd;
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(stored.font), FALSE);
    // The button style gives only the default look; the form window must also be told the id,
    // which the dialog manager asks for when Enter is pressed.
    if (c.kind == forms::ControlKind::CommandButton && c.isDefault)
        SendMessageA(form.hwnd, DM_SETDEFID, static_cast<WPARAM>(kFirstControlId + id), 0);
    if (!c.toolTip.empty()) AddToolTip(form, hwnd, c.toolTip);
}

}  // namespace

// Builds the form from the outside in: record, window, icons, controls, tab order, and last the
// initialize handler, which can therefore reach every control.
void Load(const FormLayout& layout, FormHandlers handlers, FormId& form) {
    CheckLayout(layout);
    auto& state = State();
    FormState created;
    created.layout = layout;
    created.handlers = std::move(handlers);
    created.font.reset(CreateFontOf(layout.font));
    created.backBrush = BrushOf(layout.backColor);
    created.loaded = true;
    // Stored before any control is made, because CreateControl finds the form by its id, the
    // one-based position in this list.
    state.forms.push_back(std::move(created));
    const auto id = static_cast<FormId>(state.forms.size());

    // The layout gives the client area, so the frame is added around it. Left and top turn
    // negative: with a 3-pixel border, a client width of 200 becomes -3 to 203, hence the 206 from
    // right minus left.
    RECT r{0, 0, ToPixels(layout.clientWidth), ToPixels(layout.clientHeight)};
    if (!AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle)) RaiseSystemCallFailure("AdjustWindowRectEx");
    HWND hwnd = CreateWindowExA(kFormExStyle, kFormClass, layout.caption.c_str(), kFormStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, state.owner, nullptr,
                                state.instance, nullptr);
    if (!hwnd) RaiseSystemCallFailure("CreateWindowExA");
    state.forms.back().hwnd = hwnd;
    if (layout.icon == Picture::ProgramIcon) {
        FormState& loaded = state.forms.back();
        loaded.bigIcon.reset(LoadProgramIcon(32));
        loaded.smallIcon.reset(LoadProgramIcon(16));
        SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded.bigIcon.get()));
        SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(loaded.smallIcon.get()));
    }
    for (const auto& c : layout.controls) CreateControl(id, c);
    // Has to wait until all the controls exist, since it places every window relative to another.
    ArrangeTabOrder(FormAt(id));

    // Set before the handler runs, so that code in it can already use the caller's id variable.
    form = id;
    // A copy is called, so the running function does not depend on the stored record if the
    // handler loads another form and the list grows.
    const auto initialize = FormAt(id).handlers.initialize;
    if (initialize) initialize();
}

// Matches the name exactly, including case, among this form's controls only; an unknown name
// raises an error, so callers get no "not found" value to test for.
ControlId Control(FormId form, std::string_view name) {
    for (ControlId id : FormAt(form).controls)
        if (ControlAt(id).layout.name == name) return id;
    RaiseRunTimeError(kObjectRequired, "Object required (no control " + std::string(name) + ")");
}

}  // namespace forms
