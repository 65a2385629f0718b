// The windows and controls of platform/forms.h: loading them, and what the program does with them.
#include "platform/win32/windows_api.h"

#include <string>
#include <utility>

#include "platform/win32/gdi_resources.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"

namespace forms {

using namespace win32rt;

void Load(const FormLayout& layout, FormHandlers handlers, FormId& form) {
    CheckLayout(layout);
    auto& state = State();
    FormState loaded;
    loaded.layout = layout;
    loaded.handlers = std::move(handlers);
    loaded.loaded = true;
    state.forms.push_back(std::move(loaded));
    const auto id = static_cast<FormId>(state.forms.size());
    for (const auto& c : layout.controls) {
        ControlState control;
        control.form = id;
        control.layout = c;
        state.controls.push_back(std::move(control));
        state.forms.back().controls.push_back(static_cast<ControlId>(state.controls.size()));
    }

    form = id;
    const auto initialize = FormAt(id).handlers.initialize;
    if (initialize) initialize();
}

ControlId Control(FormId form, std::string_view name) {
    for (ControlId id : FormAt(form).controls)
        if (ControlAt(id).layout.name == name) return id;
    RaiseRunTimeError(kObjectRequired, "Object required (no control " + std::string(name) + ")");
}

void Show(FormId form) {
    FormState& f = FormAt(form);
    f.shown = true;
    // Some window managers never activate the window: the program's own idea of the active window decides.
    if (State().activeForm != form) {
        State().activeForm = form;
        PostActivation(form);
    }
    if (f.hwnd) {
        ShowRealized(form);
    } else if (!f.showPosted) {
        // Queued behind activate: a window hidden again by its activate handler (the splash when it is switched
        // off) is never made, and the tray icon does not wait for windows, fonts and pictures.
        f.showPosted = true;
        PostMessageA(State().owner, kShowMessage, 0, static_cast<LPARAM>(form));
    }
}

void Hide(FormId form) {
    FormState& f = FormAt(form);
    f.shown = false;
    if (State().activeForm == form) State().activeForm = 0;
    if (!f.hwnd || !IsWindowVisible(f.hwnd)) return;
    ShowWindow(f.hwnd, SW_HIDE);
}

void Repaint(FormId form) {
    if (!FormAt(form).shown) return;
    if (!FormAt(form).hwnd) ShowRealized(form);  // its show is still queued
    FormState& f = FormAt(form);
    if (!IsWindowVisible(f.hwnd)) return;
    if (!RedrawWindow(f.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN))
        RaiseSystemCallFailure("RedrawWindow");
    UpdateWindow(f.hwnd);
    GdiFlush();
}

bool IsVisible(FormId form) {
    const FormState& f = FormAt(form);
    return f.hwnd ? IsWindowVisible(f.hwnd) != FALSE : f.shown;
}

void SetCaption(ControlId control, std::string_view text) {
    ControlState& c = ControlAt(control);
    const std::string caption(text);
    c.layout.caption = caption;
    if (!c.hwnd || !FormAt(c.form).hwnd) return;  // made with it
    if (!SetWindowTextA(c.hwnd, caption.c_str())) RaiseSystemCallFailure("SetWindowTextA");
    if (c.layout.kind == ControlKind::Label && c.layout.transparent) {
        // The old text is part of what lies beneath, so the container redraws that area first.
        HWND parent = GetParent(c.hwnd);
        RECT r{};
        GetWindowRect(c.hwnd, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    } else {
        InvalidateRect(c.hwnd, nullptr, TRUE);
    }
}

std::int16_t GetValue(ControlId checkBox) {
    const ControlState& c = ControlAt(checkBox);
    if (c.layout.kind != ControlKind::CheckBox)
        RaiseRunTimeError(kObjectDoesNotSupport, "Object doesn't support this property or method");
    return c.value;
}

void SetValue(ControlId checkBox, std::int16_t value) {
    ControlState& c = ControlAt(checkBox);
    if (c.layout.kind != ControlKind::CheckBox)
        RaiseRunTimeError(kObjectDoesNotSupport, "Object doesn't support this property or method");
    if (value < 0 || value > 2) RaiseRunTimeError(kInvalidPropertyValue, "Invalid property value");
    if (c.value == value) return;
    c.value = value;
    if (c.hwnd) SendMessageA(c.hwnd, BM_SETCHECK, CheckStateOf(value), 0);
    RunClick(checkBox);
}

void SetEnabled(ControlId control, bool enabled) {
    ControlState& c = ControlAt(control);
    c.enabled = enabled;
    if (!c.hwnd) return;
    EnableWindow(c.hwnd, enabled ? TRUE : FALSE);
    InvalidateRect(c.hwnd, nullptr, TRUE);
}

std::uint32_t WindowHandle(ControlId pictureBox) {
    // Window handles carry 32 significant bits on 64-bit Windows too, which is what lets them cross the 32-bit record.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ControlWindow(pictureBox)));
}

std::uint32_t PictureHandle(ControlId pictureBox) {
    ControlState& c = ControlAt(pictureBox);
    if (c.layout.picture != Picture::ProgramIcon) RaiseRunTimeError(kInvalidPicture, "Invalid picture");
    // The icon's own 16-pixel image, drawn for that size, rather than the shell shrinking the 32-pixel one.
    if (!c.smallIcon) c.smallIcon = LoadProgramIcon(GetSystemMetrics(SM_CXSMICON));
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c.smallIcon.get()));
}

}  // namespace forms
