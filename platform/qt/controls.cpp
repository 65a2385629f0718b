#include "platform/qt/controls.h"

#include <QAccessible>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/qt/appearance.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/qt/pictures.h"
#include "platform/qt/run_time_error.h"
#include "platform/shell.h"

namespace qtforms {
namespace {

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

}  // namespace

PictureBox::PictureBox(QWidget* parent, QPixmap picture, QColor background)
    : QWidget(parent), picture_(std::move(picture)) {
    // A window of its own, as the owner of the tray icon has on every platform.
    setAttribute(Qt::WA_NativeWindow);
    setMouseTracking(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    setAutoFillBackground(true);
}

QEvent::Type WindowMessageEvent::Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

bool IsWindowMessage(const QEvent& event) { return event.type() == WindowMessageEvent::Kind(); }

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);  // clipped to the box by the widget's own bounds
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (!onMouseMove) return;
    const QPointF at = event->position();
    // Qt keeps sending moves to the pressed widget while a button is held, even far outside it; a handler
    // reads positions within the box only, and a drag must not reach it as a made-up position.
    if (!rect().contains(at.toPoint())) return;
    onMouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()), static_cast<float>(at.x()),
                static_cast<float>(at.y()));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && onClick) onClick();
}

void ClickableLabel::SetClickHandler(std::function<void()> click) {
    onClick = std::move(click);
    // Qt makes a widget's accessible interface at the first event about it, which may come while its constructor
    // still runs: one made before the label had a handler does not know it is a link, so the next is made afresh.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click && onClick) onClick();
}

void ThreeStateCheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}

std::int16_t ButtonMask(Qt::MouseButtons buttons) {
    std::int16_t mask = 0;
    if (buttons & Qt::LeftButton) mask = static_cast<std::int16_t>(mask | 1);
    if (buttons & Qt::RightButton) mask = static_cast<std::int16_t>(mask | 2);
    if (buttons & Qt::MiddleButton) mask = static_cast<std::int16_t>(mask | 4);
    return mask;
}

std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers) {
    std::int16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask = static_cast<std::int16_t>(mask | 1);
    if (modifiers & Qt::ControlModifier) mask = static_cast<std::int16_t>(mask | 2);
    if (modifiers & Qt::AltModifier) mask = static_cast<std::int16_t>(mask | 4);
    return mask;
}

QWidget* CreateControl(const forms::ControlLayout& c, QWidget* parent, ControlHooks hooks) {
    const QString caption = QString::fromStdString(c.caption);
    switch (c.kind) {
        case forms::ControlKind::PictureBox: {
            auto* box = new PictureBox(parent, PicturePixmap(c.picture), ColorOr(c.backColor, forms::COLOR_BTNFACE));
            const bool clickable = static_cast<bool>(hooks.click);
            box->onClick = std::move(hooks.click);
            box->onMouseMove = std::move(hooks.mouseMove);
            // A picture is named for what it shows; only one that does something when clicked takes the focus.
            box->setAccessibleName(PictureName(c.picture));
            box->setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
            if (hooks.arrowPointer) box->setCursor(Qt::ArrowCursor);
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
            if (hooks.click) label->SetClickHandler(std::move(hooks.click));
            if (hooks.arrowPointer) label->setCursor(Qt::ArrowCursor);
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
            if (hooks.click) QObject::connect(box, &QCheckBox::clicked, box, std::move(hooks.click));
            return box;
        }
        case forms::ControlKind::CommandButton: {
            auto* button = new QPushButton(caption, parent);
            // Enter presses the focused button; elsewhere the window presses its default button.
            button->setAutoDefault(true);
            if (c.isDefault) button->setDefault(true);
            if (c.backColor || c.foreColor) SetColors(button, c, false);
            if (hooks.click) QObject::connect(button, &QPushButton::clicked, button, std::move(hooks.click));
            return button;
        }
    }
    RaiseRunTimeError("unknown control kind of '" + c.name + "'");
}

}  // namespace qtforms
