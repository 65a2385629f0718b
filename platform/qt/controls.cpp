#include "platform/qt/controls.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"

namespace qtforms {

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

}  // namespace qtforms
