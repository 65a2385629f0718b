// Windows and controls of the forms run time on Qt Widgets.
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <set>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/appearance.h"
#include "platform/qt/controls.h"
#include "platform/qt/form_window.h"
#include "platform/qt/forms_api.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/pictures.h"
#include "platform/qt/run_time_error.h"

namespace qtforms {
namespace {

// A control as the program declared and changed it; its widget exists once its window was first shown.
struct ControlEntry {
    FormWindow* form;
    QWidget* widget;
    forms::ControlLayout layout;  // the caption follows SetCaption
    std::int16_t value = 0;       // check boxes: 0 unticked, 1 ticked, 2 grayed
    bool enabled = true;
};

std::vector<FormWindow*> g_forms;      // by id - 1
std::vector<ControlEntry> g_controls;  // by id - 1

// Handles look like window handles of a 32-bit system and never collide with each other.
constexpr std::uint32_t kWindowHandleBase = 0x00010000u;
constexpr std::uint32_t kIconHandleBase = 0x00020000u;

FormWindow& FormAt(forms::FormId id) {
    if (id < 1 || id > static_cast<int>(g_forms.size())) RaiseRunTimeError("invalid window");
    return *g_forms[static_cast<std::size_t>(id - 1)];
}

ControlEntry& ControlAt(forms::ControlId id) {
    if (id < 1 || id > static_cast<int>(g_controls.size())) RaiseRunTimeError("invalid control");
    return g_controls[static_cast<std::size_t>(id - 1)];
}

ControlEntry* ControlOfHandle(std::uint32_t handle, std::uint32_t base) {
    if (handle <= base || handle - base > g_controls.size()) return nullptr;
    return &g_controls[handle - base - 1];
}

QColor ColorOr(const std::optional<forms::Color>& color, int systemIndex) {
    return ToQColor(color.value_or(forms::Color::System(systemIndex)));
}

void SetColors(QWidget* widget, const forms::ControlLayout& c, bool fillBackground) {
    QPalette p = widget->palette();
    const QColor fore = ColorOr(c.foreColor, forms::COLOR_BTNTEXT);
    p.setColor(QPalette::WindowText, fore);
    p.setColor(QPalette::ButtonText, fore);
    p.setColor(QPalette::Text, fore);
    if (fillBackground) {
        // Buttons and check boxes fill with the Button role, other widgets with Window.
        const QColor back = ColorOr(c.backColor, forms::COLOR_BTNFACE);
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::Button, back);
    }
    widget->setPalette(p);
    widget->setAutoFillBackground(fillBackground);
}

// Checks what the widgets cannot: unique names, and containers that are frames declared earlier.
void CheckLayout(const forms::FormLayout& layout) {
    std::set<std::string> names, frames;
    for (const auto& c : layout.controls) {
        if (c.name.empty() || !names.insert(c.name).second)
            RaiseRunTimeError("duplicate control name '" + c.name + "'");
        if (!c.container.empty() && frames.count(c.container) == 0)
            RaiseRunTimeError("container '" + c.container + "' is not a frame loaded before '" + c.name + "'");
        if (c.kind == forms::ControlKind::Frame) frames.insert(c.name);
        if (c.width < 0 || c.height < 0) RaiseRunTimeError("negative size of '" + c.name + "'");
    }
    if (layout.clientWidth <= 0 || layout.clientHeight <= 0)
        RaiseRunTimeError("window '" + layout.name + "' has no size");
}

QWidget* CreateControl(const forms::ControlLayout& c, QWidget* parent, FormWindow* form) {
    const std::string name = c.name;
    auto click = [form, name] { form->RunClick(name); };
    const QString caption = QString::fromStdString(c.caption);
    switch (c.kind) {
        case forms::ControlKind::PictureBox: {
            auto* box = new PictureBox(parent, PicturePixmap(c.picture), ColorOr(c.backColor, forms::COLOR_BTNFACE));
            if (form->HasClickHandler(name)) box->onClick = click;
            box->onMouseMove = [form, name](std::int16_t button, std::int16_t shift, float x, float y) {
                form->RunMouseMove(name, button, shift, x, y);
            };
            // A picture is named for what it shows; only one that does something when clicked takes the focus.
            box->setAccessibleName(PictureName(c.picture));
            box->setFocusPolicy(form->HasClickHandler(name) ? Qt::TabFocus : Qt::NoFocus);
            if (form->layout().pointer != forms::Pointer::Default) box->setCursor(Qt::ArrowCursor);
            return box;
        }
        case forms::ControlKind::Label: {
            auto* label = new ClickableLabel(caption, parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment((c.alignment == forms::Alignment::Center ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            label->setMargin(0);
            label->setIndent(0);
            SetColors(label, c, !c.transparent);
            if (form->HasClickHandler(name)) {
                label->onClick = click;
                RenewAccessible(label);  // now a link, for assistive technology
            }
            if (form->layout().pointer != forms::Pointer::Default) label->setCursor(Qt::ArrowCursor);
            return label;
        }
        case forms::ControlKind::Frame: {
            auto* frame = new QGroupBox(caption, parent);
            SetColors(frame, c, !c.transparent);
            return frame;
        }
        case forms::ControlKind::CheckBox: {
            auto* box = new ThreeStateCheckBox(caption, parent);
            box->setTristate(true);
            SetColors(box, c, !c.transparent);
            QObject::connect(box, &QCheckBox::clicked, box, click);
            return box;
        }
        case forms::ControlKind::CommandButton: {
            auto* button = new QPushButton(caption, parent);
            // Enter presses the focused button; elsewhere the window presses its default button.
            button->setAutoDefault(true);
            if (c.isDefault) {
                button->setDefault(true);
                form->SetDefaultButton(button);
            }
            if (c.backColor || c.foreColor) SetColors(button, c, false);
            QObject::connect(button, &QPushButton::clicked, button, click);
            return button;
        }
    }
    RaiseRunTimeError("unknown control kind of '" + c.name + "'");
}

bool TakesFocus(const QWidget& widget) { return widget.focusPolicy() != Qt::NoFocus; }

}  // namespace

const std::vector<FormWindow*>& LoadedForms() { return g_forms; }

void BuildControls(FormWindow& form, QWidget* top) {
    std::map<std::string, QWidget*> frames;
    std::vector<std::pair<int, QWidget*>> focusable;
    for (std::size_t i = 0; i < g_controls.size(); ++i) {
        ControlEntry& entry = g_controls[i];
        if (entry.form != &form) continue;
        const forms::ControlLayout& c = entry.layout;
        QWidget* parent = c.container.empty() ? top : frames.at(c.container);
        QWidget* widget = CreateControl(c, parent, &form);
        if (c.font) widget->setFont(ToQFont(*c.font));
        widget->setGeometry(TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
                            TwipsToPixels(c.height));
        if (auto* box = dynamic_cast<PictureBox*>(widget); box != nullptr && c.autoSize && !box->picture().isNull())
            box->resize(box->picture().deviceIndependentSize().toSize());
        if (!c.toolTip.empty()) widget->setToolTip(QString::fromStdString(c.toolTip));
        widget->raise();  // each control lies above those before it
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            static constexpr Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
            box->setCheckState(kStates[entry.value]);
            // The user's clicks change the value the program reads; entries move, so look up by index.
            QObject::connect(box, &QCheckBox::stateChanged, box, [i](int state) {
                g_controls[i].value = static_cast<std::int16_t>(state == Qt::Checked            ? 1
                                                                : state == Qt::PartiallyChecked ? 2
                                                                                                : 0);
            });
        }
        widget->setEnabled(entry.enabled);
        if (c.kind == forms::ControlKind::Frame) frames[c.name] = widget;
        if (TakesFocus(*widget)) focusable.emplace_back(c.tabIndex, widget);
        entry.widget = widget;
    }
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1].second, focusable[i].second);
    if (!focusable.empty()) focusable.front().second->setFocus();
}

bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
    ControlEntry* entry = ControlOfHandle(hwnd, kWindowHandleBase);
    if (entry == nullptr || entry->layout.kind != forms::ControlKind::PictureBox) return false;
    // To the window, which handles it whether or not its widgets exist yet.
    QCoreApplication::postEvent(entry->form, new WindowMessageEvent(entry->layout.name, message, wParam, lParam));
    return true;
}

bool IsWindowHandle(std::uint32_t hwnd) {
    const ControlEntry* entry = ControlOfHandle(hwnd, kWindowHandleBase);
    return entry != nullptr && entry->layout.kind == forms::ControlKind::PictureBox;
}

QString WindowCaption(std::uint32_t hwnd) {
    const ControlEntry* entry = ControlOfHandle(hwnd, kWindowHandleBase);
    return entry != nullptr ? QString::fromStdString(entry->form->layout().caption) : QString();
}

QIcon IconForHandle(std::uint32_t handle) {
    const ControlEntry* entry = ControlOfHandle(handle, kIconHandleBase);
    if (entry == nullptr || entry->layout.kind != forms::ControlKind::PictureBox ||
        entry->layout.picture != forms::Picture::ProgramIcon) {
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
    for (const auto& c : layout.controls) qtforms::g_controls.push_back(qtforms::ControlEntry{window, nullptr, c});

    if (window->handlers().initialize) {
        auto initialize = window->handlers().initialize;
        initialize();
    }
}

ControlId Control(FormId form, std::string_view name) {
    const qtforms::FormWindow* window = &FormAt(form);
    for (std::size_t i = 0; i < qtforms::g_controls.size(); ++i) {
        const auto& entry = qtforms::g_controls[i];
        if (entry.form == window && entry.layout.name == name) return static_cast<ControlId>(i + 1);
    }
    qtforms::RaiseRunTimeError("no control '" + std::string(name) + "' on window '" + window->layout().name + "'");
}

// Once the display is gone no window is made, shown, hidden or drawn: every request would go to a broken connection.
void Show(FormId form) {
    auto& window = FormAt(form);
    if (!qtforms::DisplayLost()) window.ShowAndActivate();
}

void Hide(FormId form) {
    auto& window = FormAt(form);
    if (window.IsShown() && !qtforms::DisplayLost()) window.HideWindow();
}

void Repaint(FormId form) {
    auto& window = FormAt(form);
    if (!qtforms::DisplayLost()) window.PaintNow();
}

bool IsVisible(FormId form) { return FormAt(form).IsShown(); }

void SetCaption(ControlId control, std::string_view text) {
    auto& entry = ControlAt(control);
    entry.layout.caption = std::string(text);
    const QString caption = QString::fromStdString(entry.layout.caption);
    if (entry.widget == nullptr) return;  // made with this caption when its window is first shown
    if (auto* label = qobject_cast<QLabel*>(entry.widget))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(entry.widget))
        button->setText(caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(entry.widget))
        frame->setTitle(caption);
}

std::int16_t GetValue(ControlId checkBox) {
    const auto& entry = ControlAt(checkBox);
    if (entry.layout.kind != ControlKind::CheckBox)
        qtforms::RaiseRunTimeError("'" + entry.layout.name + "' is not a check box");
    return entry.value;
}

void SetValue(ControlId checkBox, std::int16_t value) {
    auto& entry = ControlAt(checkBox);
    if (entry.layout.kind != ControlKind::CheckBox)
        qtforms::RaiseRunTimeError("'" + entry.layout.name + "' is not a check box");
    if (value < 0 || value > 2) qtforms::RaiseRunTimeError("invalid property value " + std::to_string(value));
    if (entry.value == value) return;
    entry.value = value;
    static constexpr Qt::CheckState kStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    if (auto* box = qobject_cast<QCheckBox*>(entry.widget)) box->setCheckState(kStates[value]);
    entry.form->RunClick(entry.layout.name);  // a change of value is a click, whoever made it
}

void SetEnabled(ControlId control, bool enabled) {
    auto& entry = ControlAt(control);
    entry.enabled = enabled;
    if (entry.widget != nullptr) entry.widget->setEnabled(enabled);
}

std::uint32_t WindowHandle(ControlId pictureBox) {
    const auto& entry = ControlAt(pictureBox);
    if (entry.layout.kind != ControlKind::PictureBox)
        qtforms::RaiseRunTimeError("'" + entry.layout.name + "' has no window handle");
    return qtforms::kWindowHandleBase + static_cast<std::uint32_t>(pictureBox);
}

std::uint32_t PictureHandle(ControlId pictureBox) {
    const auto& entry = ControlAt(pictureBox);
    if (entry.layout.kind != ControlKind::PictureBox || entry.layout.picture != Picture::ProgramIcon)
        qtforms::RaiseRunTimeError("'" + entry.layout.name + "' holds no icon");
    return qtforms::kIconHandleBase + static_cast<std::uint32_t>(pictureBox);
}

float TwipsPerPixelX() { return qtforms::CurrentTwipsPerPixel(); }

}  // namespace forms
