// The windows and controls of platform/forms.h: ids handed out in load order, each one's window found by it.
#include <QCoreApplication>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/forms.h"
#include "platform/qt/controls.h"
#include "platform/qt/form_window.h"
#include "platform/qt/forms_api.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/pictures.h"
#include "platform/qt/run_time_error.h"

namespace qtforms {
namespace {

std::vector<FormWindow*> g_forms;  // by id - 1

// Handles look like window handles of a 32-bit system and never collide with each other.
constexpr std::uint32_t kWindowHandleBase = 0x00010000u;
// The two bases lie 65536 apart, so window and icon handles stay distinct as long as there are no
// more controls than that.
constexpr std::uint32_t kIconHandleBase = 0x00020000u;

FormWindow& FormAt(forms::FormId id) {
    if (id < 1 || id > static_cast<int>(g_forms.size())) RaiseRunTimeError("invalid window");
    return *g_forms[static_cast<std::size_t>(id - 1)];
}

// A control's window and its place in that window's layout. Control ids run on in load order: each window's
// controls take the next ids, in the order of its layout.
struct ControlRef {
    FormWindow* form = nullptr;
    std::size_t index = 0;
    const forms::ControlLayout& layout() const { return form->ControlAt(index); }
};

std::optional<ControlRef> FindControl(forms::ControlId id) {
    if (id < 1) return std::nullopt;
    std::size_t rest = static_cast<std::size_t>(id - 1);
    for (FormWindow* form : g_forms) {
        const std::size_t count = form->layout().controls.size();
        if (rest < count) return ControlRef{form, rest};
        rest -= count;
    }
    return std::nullopt;
}

ControlRef ControlAt(forms::ControlId id) {
    const std::optional<ControlRef> found = FindControl(id);
    if (!found) RaiseRunTimeError("invalid control");
    return *found;
}

// The control behind a handle given out with base; nothing for any other value.
std::optional<ControlRef> ControlOfHandle(std::uint32_t handle, std::uint32_t base) {
    if (handle <= base || handle - base > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
    return FindControl(static_cast<forms::ControlId>(handle - base));
}

// Checks what the widgets cannot: unique names, and containers that are frames declared earlier.
void CheckLayout(const forms::FormLayout& layout) {
    // A frame's name is added only after its own container was checked, so no frame can contain
    // itself or a later one. BuildControls relies on this order when it looks up parents.
    std::set<std::string> names, frames;
    for (const auto& c : layout.controls) {
        // The second member of insert's result is false when the name is already in the set; an
        // empty name is refused as well.
        if (c.name.empty() || !names.insert(c.name).second)
            RaiseRunTimeError("duplicate control name '" + c.name + "'");
        if (!c.container.empty() && frames.count(c.container) == 0)
            RaiseRunTimeError("container '" + c.container + "' is not a frame loaded before '" + c.name + "'");
        if (c.kind == forms::ControlKind::Frame) frames.insert(c.name);
        if (c.width < 0 || c.height < 0) RaiseRunTimeError("negative size of '" + c.name + "'");
    }
    // Stricter than for controls, which may have zero width or height: a window needs both sides
    // above zero.
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        RaiseRunTimeError("window '" + layout.name + "' has no size");
}

ControlRef CheckBoxAt(forms::ControlId id) {
    const ControlRef box = ControlAt(id);
    if (box.layout().kind != forms::ControlKind::CheckBox)
        RaiseRunTimeError("'" + box.layout().name + "' is not a check box");
    return box;
}

}  // namespace

const std::vector<FormWindow*>& LoadedForms() { return g_forms; }

bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
    const std::optional<ControlRef> box = ControlOfHandle(hwnd, kWindowHandleBase);
    if (!box || box->layout().kind != forms::ControlKind::PictureBox) return false;
    // To the window, which handles it whether or not its widgets exist yet.
    QCoreApplication::postEvent(box->form, new WindowMessageEvent(box->layout().name, message, wParam, lParam));
    return true;
}

bool IsWindowHandle(std::uint32_t hwnd) {
    const std::optional<ControlRef> box = ControlOfHandle(hwnd, kWindowHandleBase);
    return box && box->layout().kind == forms::ControlKind::PictureBox;
}

QString WindowCaption(std::uint32_t hwnd) {
    const std::optional<ControlRef> box = ControlOfHandle(hwnd, kWindowHandleBase);
    return box ? QString::fromStdString(box->form->layout().caption) : QString();
}

QIcon IconForHandle(std::uint32_t handle) {
    const std::optional<ControlRef> box = ControlOfHandle(handle, kIconHandleBase);
    if (!box || box->layout().kind != forms::ControlKind::PictureBox ||
        box->layout().picture != forms::Picture::ProgramIcon) {
        return QIcon();
    }
    return ProgramIcon();
}

}  // namespace qtforms

namespace forms {

using qtforms::ControlAt;
using qtforms::FormAt;

void Load(const FormLayout& layout, FormHandlers handlers, FormId& form) {
    qtforms::CheckLayout(layout);
    const FormId id = static_cast<FormId>(qtforms::g_forms.size() + 1);
    // Only the declared state: the widgets are made when the window is first shown.
    auto* window = new qtforms::FormWindow(id, layout, std::move(handlers));
    qtforms::g_forms.push_back(window);
    form = id;

    if (window->handlers().initialize) {
        auto initialize = window->handlers().initialize;
        initialize();
    }
}

ControlId Control(FormId form, std::string_view name) {
    const qtforms::FormWindow& window = FormAt(form);
    const std::optional<std::size_t> index = window.ControlIndex(name);
    if (!index)
        qtforms::RaiseRunTimeError("no control '" + std::string(name) + "' on window '" + window.layout().name + "'");
    std::size_t before = 0;  // the controls of the windows loaded earlier
    for (FormId earlier = 1; earlier < form; ++earlier) before += FormAt(earlier).layout().controls.size();
    return static_cast<ControlId>(before + *index + 1);
}

// Once the display is gone no window is made, shown, hidden or drawn: every request would go to a broken connection.
void Show(FormId form) {
    auto& window = FormAt(form);
    // The id is checked first, so an invalid one is an error even without a display. Once the
    // display is lost the shown flag no longer changes, and IsVisible keeps its last answer.
    if (!qtforms::DisplayLost()) window.ShowAndActivate();
}

void Hide(FormId form) {
    auto& window = FormAt(form);
    if (window.IsShown() && !qtforms::DisplayLost()) window.HideWindow();
}

void Repaint(FormId form) {
    auto& window = FormAt(form);
    // Does nothing for a window that is not shown. Otherwise it may process events while waiting
    // for the display, so other handlers can run before this returns.
    if (!qtforms::DisplayLost()) window.PaintNow();
}

// True as soon as Show returns, even though the widgets may not be made until the event loop runs.
bool IsVisible(FormId form) { return FormAt(form).IsShown(); }

void SetCaption(ControlId control, std::string_view text) {
    const auto c = ControlAt(control);
    c.form->SetCaption(c.index, text);
}

std::int16_t GetValue(ControlId checkBox) {
    const auto box = qtforms::CheckBoxAt(checkBox);
    return box.form->Value(box.index);
}

void SetValue(ControlId checkBox, std::int16_t value) {
    const auto box = qtforms::CheckBoxAt(checkBox);
    if (value < 0 || value > 2) qtforms::RaiseRunTimeError("invalid property value " + std::to_string(value));
    box.form->SetValue(box.index, value);
}

void SetEnabled(ControlId control, bool enabled) {
    const auto c = ControlAt(control);
    c.form->SetEnabled(c.index, enabled);
}

std::uint32_t WindowHandle(ControlId pictureBox) {
    const auto box = ControlAt(pictureBox);
    if (box.layout().kind != ControlKind::PictureBox)
        qtforms::RaiseRunTimeError("'" + box.layout().name + "' has no window handle");
    return qtforms::kWindowHandleBase + static_cast<std::uint32_t>(pictureBox);
}

std::uint32_t PictureHandle(ControlId pictureBox) {
    const auto box = ControlAt(pictureBox);
    if (box.layout().kind != ControlKind::PictureBox || box.layout().picture != Picture::ProgramIcon)
        qtforms::RaiseRunTimeError("'" + box.layout().name + "' holds no icon");
    return qtforms::kIconHandleBase + static_cast<std::uint32_t>(pictureBox);
}

}  // namespace forms
