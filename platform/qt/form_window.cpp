// A loaded window: its controls' state, its widgets made at the first show, and what it does with their events.
#include "platform/qt/form_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/qt/appearance.h"
#include "platform/qt/controls.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/keyboard_focus.h"
#include "platform/qt/pictures.h"
#include "platform/qt/window_decorations.h"
#include "platform/shell.h"

namespace qtforms {
namespace {

const QEvent::Type kActivateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kShowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Whether the window and every native window inside it can be drawn on.
bool AllExposed(QWidget* top) {
    const QWindow* window = top->windowHandle();
    if (window == nullptr || !window->isExposed()) return false;
    for (QWidget* child : top->findChildren<QWidget*>()) {
        const QWindow* own = child->windowHandle();
        if (own != nullptr && child->isVisible() && !own->isExposed()) return false;
    }
    return true;
}

constexpr Qt::CheckState kCheckStates[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};

bool TakesFocus(const QWidget& widget) { return widget.focusPolicy() != Qt::NoFocus; }

}  // namespace

// The top-level widget of a shown window: it reports activation, close requests and keys to its window.
class FormWidget : public QWidget {
public:
    explicit FormWidget(FormWindow* form) : QWidget(nullptr), form_(form) {
        const forms::FormLayout& layout = form->layout();
        // A tool window has no taskbar entry; only a title, without system menu or buttons.
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
        setWindowTitle(QString::fromStdString(layout.caption));
        setFixedSize(TwipsToPixels(layout.clientWidth), TwipsToPixels(layout.clientHeight));
        QPalette p = palette();
        p.setColor(QPalette::Window, ToQColor(layout.backColor));
        setPalette(p);
        setAutoFillBackground(true);
        setFont(ToQFont(layout.font));
        if (layout.pointer == forms::Pointer::Hourglass) setCursor(Qt::WaitCursor);
        if (layout.icon == forms::Picture::ProgramIcon) setWindowIcon(ProgramIcon());
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::WindowActivate:
                // The user brought the window back to the front: it is the program's active window again.
                if (form_->shown_ && isVisible() && ActiveForm() != form_) {
                    ActiveForm() = form_;
                    form_->PostActivate();
                }
                break;
            case QEvent::Move:
                // A window that must not move goes back where it stood when a title-bar drag moved it.
                if (!form_->layout_.movable && form_->place_ && isVisible() && pos() != *form_->place_)
                    move(*form_->place_);
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }

    void closeEvent(QCloseEvent* e) override {
        // A close request unloads the window: its handler runs (it may end the program), then it is hidden.
        e->ignore();
        if (!form_->RunUnload()) form_->HideWindow();
    }

    void keyPressEvent(QKeyEvent* e) override {
        QPushButton* button = form_->defaultButton_;
        switch (e->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (button != nullptr && button->isEnabled() && button->isVisible()) {
                    button->click();
                    return;
                }
                break;
            case Qt::Key_Escape:
                return;  // no cancel button: Esc does nothing
            default:
                break;
        }
        QWidget::keyPressEvent(e);
    }

private:
    FormWindow* form_;
    friend FormWindow* FormOfWidget(QWidget* widget);
};

FormWindow* FormOfWidget(QWidget* widget) {
    auto* top = dynamic_cast<FormWidget*>(widget);
    return top != nullptr ? top->form_ : nullptr;
}

FormWindow*& ActiveForm() {
    static FormWindow* active = nullptr;
    return active;
}

FormWindow::FormWindow(forms::FormId id, const forms::FormLayout& layout, forms::FormHandlers handlers)
    : QObject(QCoreApplication::instance()),
      id_(id),
      layout_(layout),
      handlers_(std::move(handlers)),
      controls_(layout.controls.size()) {}

FormWindow::~FormWindow() { delete widget_.data(); }

QWidget* FormWindow::Widget() const { return widget_.data(); }

bool FormWindow::HasDefaultButton() const {
    return std::any_of(layout_.controls.begin(), layout_.controls.end(),
                       [](const forms::ControlLayout& c) { return c.isDefault; });
}

QPushButton* FormWindow::EnterButton() const {
    if (widget_ == nullptr) return nullptr;
    // A focused button presses itself on Enter (every button is auto-default); FormWidget presses the default one.
    if (auto* focused = qobject_cast<QPushButton*>(widget_->focusWidget()); focused != nullptr)
        return focused->isEnabled() ? focused : nullptr;
    if (defaultButton_ != nullptr && defaultButton_->isEnabled() && defaultButton_->isVisible()) return defaultButton_;
    return nullptr;
}

QWidget* FormWindow::Realize() {
    if (widget_ == nullptr) {
        widget_ = new FormWidget(this);
        BuildControls(widget_);
    }
    return widget_;
}

void FormWindow::BuildControls(QWidget* top) {
    std::map<std::string, QWidget*> frames;
    std::vector<std::pair<int, QWidget*>> focusable;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const forms::ControlLayout& c = layout_.controls[i];
        ControlHooks hooks;
        const std::string name = c.name;
        if (HasClickHandler(name)) hooks.click = [this, name] { RunClick(name); };
        hooks.mouseMove = [this, name](std::int16_t button, std::int16_t shift, float x, float y) {
            RunMouseMove(name, button, shift, x, y);
        };
        hooks.arrowPointer = layout_.pointer != forms::Pointer::Default;
        QWidget* parent = c.container.empty() ? top : frames.at(c.container);
        QWidget* widget = CreateControl(c, parent, std::move(hooks));
        if (c.kind == forms::ControlKind::CommandButton && c.isDefault)
            defaultButton_ = static_cast<QPushButton*>(widget);
        if (c.font) widget->setFont(ToQFont(*c.font));
        widget->setGeometry(TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
                            TwipsToPixels(c.height));
        if (auto* box = dynamic_cast<PictureBox*>(widget); box != nullptr && c.autoSize && !box->picture().isNull())
            box->resize(box->picture().deviceIndependentSize().toSize());
        if (!c.toolTip.empty()) widget->setToolTip(QString::fromStdString(c.toolTip));
        widget->raise();  // each control lies above those before it
        ControlState& state = controls_[i];
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            box->setCheckState(kCheckStates[state.value]);
            // The user's clicks change the value the program reads.
            QObject::connect(box, &QCheckBox::stateChanged, box, [this, i](int checked) {
                controls_[i].value = static_cast<std::int16_t>(checked == Qt::Checked            ? 1
                                                               : checked == Qt::PartiallyChecked ? 2
                                                                                                 : 0);
            });
        }
        widget->setEnabled(state.enabled);
        if (c.kind == forms::ControlKind::Frame) frames[c.name] = widget;
        if (TakesFocus(*widget)) focusable.emplace_back(c.tabIndex, widget);
        state.widget = widget;
    }
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1].second, focusable[i].second);
    if (!focusable.empty()) focusable.front().second->setFocus();
}

std::optional<std::size_t> FormWindow::ControlIndex(std::string_view name) const {
    for (std::size_t i = 0; i < layout_.controls.size(); ++i)
        if (layout_.controls[i].name == name) return i;
    return std::nullopt;
}

void FormWindow::SetCaption(std::size_t control, std::string_view text) {
    forms::ControlLayout& c = layout_.controls.at(control);
    c.caption = std::string(text);
    QWidget* widget = controls_.at(control).widget;
    if (widget == nullptr) return;  // made with this caption when the window is first shown
    const QString caption = QString::fromStdString(c.caption);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(caption);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(widget))
        frame->setTitle(caption);
}

void FormWindow::SetValue(std::size_t checkBox, std::int16_t value) {
    ControlState& state = controls_.at(checkBox);
    if (state.value == value) return;
    state.value = value;
    if (auto* box = qobject_cast<QCheckBox*>(state.widget)) box->setCheckState(kCheckStates[value]);
    RunClick(layout_.controls[checkBox].name);  // a change of value is a click, whoever made it
}

void FormWindow::SetEnabled(std::size_t control, bool enabled) {
    ControlState& state = controls_.at(control);
    state.enabled = enabled;
    if (state.widget != nullptr) state.widget->setEnabled(enabled);
}

void FormWindow::ShowAndActivate() {
    shown_ = true;
    if (ActiveForm() != this) {
        ActiveForm() = this;
        PostActivate();
    }
    if (widget_ != nullptr) {
        ShowWidget();
    } else if (!showPosted_) {
        // Queued behind activate: a window hidden again by its activate handler (the splash when it is
        // switched off) is never made, and the tray icon does not wait for fonts and pictures.
        showPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kShowEvent));
    }
}

void FormWindow::ShowWidget() {
    QWidget* widget = Realize();
    const bool first = !place_.has_value();
    if (first) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect area = screen->availableGeometry();
            widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
        }
    }
    ShowWithKeyboardFocus(widget);
    RequestTitleOnlyFrame(widget, layout_.movable);
    widget->raise();
    widget->activateWindow();
    if (first) place_ = widget->pos();
}

void FormWindow::HideWindow() {
    shown_ = false;
    if (widget_ != nullptr) widget_->hide();
    if (ActiveForm() == this) ActiveForm() = nullptr;
}

void FormWindow::PaintNow() {
    if (!shown_) return;
    if (widget_ == nullptr || !widget_->isVisible()) ShowWidget();
    QWidget* widget = widget_.data();
    // A window just shown is drawable only once the display has mapped it; wait for that, briefly.
    const QDeadlineTimer deadline(1000);
    while (!AllExposed(widget) && !deadline.hasExpired()) {
        QTimer wakeUp;
        wakeUp.setSingleShot(true);
        wakeUp.start(20);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    if (widget_ != widget || !shown_) return;  // hidden meanwhile by an event handled in the wait
    widget->repaint();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->windowHandle() != nullptr && child->isVisible()) child->repaint();
    }
    SyncWithDisplay();
}

bool FormWindow::RunUnload() {
    if (!handlers_.unload) return false;
    std::int16_t cancel = 0;
    auto unload = handlers_.unload;  // the handler may end the program or change the handlers
    unload(cancel);
    return cancel != 0;
}

bool FormWindow::HasClickHandler(const std::string& control) const {
    auto it = handlers_.click.find(control);
    return it != handlers_.click.end() && it->second;
}

void FormWindow::RunClick(const std::string& control) const {
    auto it = handlers_.click.find(control);
    if (it == handlers_.click.end() || !it->second) return;
    auto click = it->second;
    click();
}

void FormWindow::RunMouseMove(const std::string& control, std::int16_t button, std::int16_t shift, float x,
                              float y) const {
    auto it = handlers_.mouseMove.find(control);
    if (it == handlers_.mouseMove.end() || !it->second) return;
    auto handler = it->second;
    const float factor = CurrentTwipsPerPixel();
    float tx = x * factor, ty = y * factor;
    handler(button, shift, tx, ty);
}

bool IsWindowNotice(const QEvent& event) { return event.type() == kActivateEvent || event.type() == kShowEvent; }

void FormWindow::PostActivate() {
    if (handlers_.activate) QCoreApplication::postEvent(this, new QEvent(kActivateEvent));
}

void FormWindow::RunActivate() {
    if (!handlers_.activate) return;
    auto activate = handlers_.activate;
    activate();
}

bool FormWindow::event(QEvent* e) {
    if (e->type() == kActivateEvent) {
        RunActivate();
        return true;
    }
    if (e->type() == kShowEvent) {
        showPosted_ = false;
        if (shown_ && (widget_ == nullptr || !widget_->isVisible())) ShowWidget();
        return true;
    }
    if (e->type() == WindowMessageEvent::Kind()) {
        const auto& message = static_cast<const WindowMessageEvent&>(*e);
        if (message.message == shell::WM_MOUSEMOVE) {
            // The position argument packs x in its low word and y in its high word, in pixels.
            RunMouseMove(message.control, 0, 0, static_cast<float>(message.lParam & 0xFFFFu),
                         static_cast<float>(message.lParam >> 16));
        }
        return true;
    }
    return QObject::event(e);
}

}  // namespace qtforms
