// The window classes of the run time and what their windows do with messages.

#include "platform/win32/windows_api.h"

#include <string>

#include "platform/win32/gdi_resources.h"
#include "platform/win32/run_time_error.h"
#include "platform/win32/runtime_state.h"
#include "platform/win32/system_libraries.h"

namespace win32rt {
namespace {

// A form still loaded: messages queued for one that was unloaded meanwhile are dropped.
bool StillLoaded(LPARAM id) {
    const auto& forms = State().forms;
    return id >= 1 && id <= static_cast<LPARAM>(forms.size()) && forms[static_cast<std::size_t>(id - 1)].loaded;
}

void RunActivate(forms::FormId id, WPARAM serial) {
    if (RunTimeErrorRaised()) return;
    FormState& form = FormAt(id);
    if (serial != form.activationSerial || State().activeForm != id || !form.handlers.activate) return;
    const auto handler = form.handlers.activate;
    handler();
}

void TrackActivation(forms::FormId id, WPARAM wParam) {
    auto& state = State();
    if (LOWORD(wParam) == WA_INACTIVE) {
        if (state.activeForm == id) state.activeForm = 0;
    } else if (state.activeForm != id && IsWindowVisible(FormAt(id).hwnd)) {
        state.activeForm = id;
        PostActivation(id);
    }
}

// The question whether the session may end is answered yes and nothing more: another program or the user may
// still cancel it. Only the end itself unloads the windows, so the splash window's unload handler runs.
LRESULT EndSession(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (!wParam) return 0;  // the end was cancelled
    // Under the run-time error's box the program's handlers are stopped: it ends as the error would at OK.
    if (RunTimeErrorRaised()) EndUnderRunTimeError();
    // The end came through the shell's progress window while it empties the bin: it waits for the emptying to
    // finish, then the program ends without emptying again (ending now would cut the shell off mid-operation).
    if (ShellIsEmptying()) {
        EndWhenEmptied();
        return 0;
    }
    // An installer or the Restart Manager closes the program: the session goes on, so nothing is emptied.
    if (lParam & ENDSESSION_CLOSEAPP) forms::End();
    UnloadAll();
    return 0;
}

LRESULT ControlColours(HDC dc, HWND controlWindow) {
    const forms::ControlId id = ControlOf(controlWindow);
    if (!id) return 0;
    const ControlState& control = ControlAt(id);
    SetTextColor(dc, control.foreColor);
    SetBkColor(dc, control.backColor);
    return reinterpret_cast<LRESULT>(control.backBrush.handle);
}

LRESULT CALLBACK FormProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const forms::FormId id = FormOf(hwnd);
    if (!id) return DefDlgProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, FormAt(id).backBrush.handle);
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            const LRESULT brush = ControlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
            if (brush) return brush;
            break;
        }
        case WM_COMMAND: {
            if (RunTimeErrorRaised()) return 0;
            const forms::ControlId control = ControlOf(reinterpret_cast<HWND>(lParam));
            if (control && HIWORD(wParam) == BN_CLICKED) ClickedByUser(control);
            // Esc and a stray Enter arrive as IDCANCEL and IDOK: no control has those ids, so nothing happens.
            return 0;
        }
        case WM_ACTIVATE:
            TrackActivation(id, wParam);
            break;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT &&
                FormAt(id).layout.pointer == forms::Pointer::Hourglass) {
                SetCursor(LoadCursor(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_NCHITTEST: {
            const LRESULT hit = DefDlgProcA(hwnd, message, wParam, lParam);
            // A border that is not a sizing border: the title bar then starts no drag.
            if (hit == HTCAPTION && !FormAt(id).layout.movable) return HTBORDER;
            return hit;
        }
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MOVE && !FormAt(id).layout.movable) return 0;
            break;
        case WM_WINDOWPOSCHANGING: {
            const FormState& form = FormAt(id);
            if (!form.layout.movable && form.placed && !form.positioning)
                reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE;
            break;
        }
        case WM_CLOSE:
            if (IsWindowVisible(hwnd) && !RunTimeErrorRaised()) CloseRequested(id);
            return 0;
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            return EndSession(message, wParam, lParam);
        default:
            break;
    }
    return DefDlgProcA(hwnd, message, wParam, lParam);
}

void PaintPicture(HWND hwnd, ControlState& control) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, control.backBrush.handle);
    // The pictures grow with the window: the program is DPI aware, so nothing stretches them but this.
    if (control.icon) {
        const int size = PictureSize(32);
        DrawIconEx(dc, 0, 0, control.icon.get(), size, size, 0, nullptr, DI_NORMAL);
    } else if (control.layout.picture != forms::Picture::None) {
        HBITMAP bitmap = BitmapOf(control);
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, bitmap);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, PictureSize(info.bmWidth), PictureSize(info.bmHeight), source, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(hwnd, &ps);
}

void PaintLabel(HWND hwnd, const ControlState& control) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    if (!control.layout.transparent) FillRect(dc, &r, control.backBrush.handle);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(hwnd) ? control.foreColor : GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ old = SelectObject(dc, control.font);
    const UINT align = control.layout.alignment == forms::Alignment::Center ? DT_CENTER : DT_LEFT;
    std::string text = control.layout.caption;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | align);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// A mouse message's position (signed client coordinates in lParam) lies within the window's client area.
bool PointInClient(HWND hwnd, LPARAM lParam) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&r, p) != FALSE;
}

// Press and release over the same control make a click, as with buttons.
bool ClickCompleted(HWND hwnd, UINT message, LPARAM lParam, ControlState& control) {
    if (message == WM_LBUTTONDOWN) {
        control.pressed = true;
        SetCapture(hwnd);
        return false;
    }
    if (!control.pressed) return false;
    control.pressed = false;
    ReleaseCapture();
    return PointInClient(hwnd, lParam);
}

LRESULT CALLBACK ControlProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const forms::ControlId id = ControlOf(hwnd);
    if (!id) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painting fills the background itself
        case WM_PAINT: {
            ControlState& control = ControlAt(id);
            if (control.layout.kind == forms::ControlKind::Label) {
                PaintLabel(hwnd, control);
            } else {
                PaintPicture(hwnd, control);
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (RunTimeErrorRaised()) return 0;
            const ControlState& control = ControlAt(id);
            const auto& handlers = FormAt(control.form).handlers.mouseMove;
            const auto it = handlers.find(control.layout.name);
            if (it == handlers.end() || !it->second) return 0;
            // A press captures the mouse to finish a click, so moves keep coming while the button is held, even
            // far outside the box; the tray's callback never arrives under capture, real moves outside do not count.
            if (GetCapture() == hwnd && !PointInClient(hwnd, lParam)) return 0;
            std::int16_t button = static_cast<std::int16_t>(
                ((wParam & MK_LBUTTON) ? 1 : 0) | ((wParam & MK_RBUTTON) ? 2 : 0) | ((wParam & MK_MBUTTON) ? 4 : 0));
            std::int16_t shift =
                static_cast<std::int16_t>(((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0));
            const float factor = forms::TwipsPerPixelX();
            float x = static_cast<float>(LOWORD(lParam)) * factor;
            float y = static_cast<float>(HIWORD(lParam)) * factor;
            const forms::MouseMoveHandler handler = it->second;
            handler(button, shift, x, y);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            if (RunTimeErrorRaised()) return 0;
            if (ClickCompleted(hwnd, message, lParam, ControlAt(id))) ClickedByUser(id);
            return 0;
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        // As the system's controls do: what draws the text is told and asked for with these (screen readers and
        // magnifiers ask; DefWindowProc would answer no font at all).
        case WM_SETFONT:
            ControlAt(id).font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(ControlAt(id).font);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK OwnerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT taskbarCreated = State().taskbarCreatedMessage;
    if (taskbarCreated != 0 && message == taskbarCreated) {
        if (!RunTimeErrorRaised()) NotifyTaskbarCreated();
        return 0;
    }
    switch (message) {
        case kActivateMessage:
            if (StillLoaded(lParam)) RunActivate(static_cast<forms::FormId>(lParam), wParam);
            return 0;
        case kShowMessage:
            if (StillLoaded(lParam) && !RunTimeErrorRaised()) {
                const auto id = static_cast<forms::FormId>(lParam);
                FormState& form = FormAt(id);
                form.showPosted = false;
                if (form.shown && !form.hwnd) ShowRealized(id);
            }
            return 0;
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            return EndSession(message, wParam, lParam);
        case WM_TIMER:
            if (wParam == kAddRetryTimer) RetryRefusedIconAdds();
            return 0;
        case WM_CLOSE:
            // The default would destroy the owner and every window it owns while the tables still call them loaded.
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void Register(const char* name, WNDPROC procedure, int extraBytes, HBRUSH background) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extraBytes;
    wc.hInstance = State().instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassExA(&wc)) RaiseSystemCallFailure("RegisterClassExA");
}

}  // namespace

void RegisterWindowClasses() {
    // The dialog manager's extra bytes let the window use the dialog's default procedure: Tab, Enter, access keys.
    Register(kFormClass, FormProcedure, DLGWINDOWEXTRA, nullptr);
    Register(kPictureClass, ControlProcedure, 0, nullptr);
    Register(kLabelClass, ControlProcedure, 0, nullptr);
    Register(kOwnerClass, OwnerProcedure, 0, nullptr);
}

void CreateOwnerWindow() {
    auto& state = State();
    // An ordinary hidden top-level window, not a message-only one: broadcasts reach only top-level windows.
    state.owner =
        CreateWindowExA(0, kOwnerClass, "Purgo", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, state.instance, nullptr);
    if (!state.owner) RaiseSystemCallFailure("CreateWindowExA");
    state.taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");
    // An elevated instance gets the shell's notice only when it lets it through; bound by name (Windows 7 on).
    using FilterFunction = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    const auto filter = SystemFunctionAs<FilterFunction>("user32.dll", "ChangeWindowMessageFilterEx");
    if (filter && state.taskbarCreatedMessage) filter(state.owner, state.taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
}

}  // namespace win32rt
