#pragma once
// The widgets that stand for the layout's controls, and the factory that makes them. Each reports its events
// through the std::function members; none knows the program's handlers or its window.
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms.h"

namespace qtforms {

// A window message posted to a picture box's window handle, delivered to its window (only the mouse-move
// message WM_MOUSEMOVE means anything).
class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type Kind();
    WindowMessageEvent(std::string pictureBox, std::uint32_t messageNumber, std::uint32_t first, std::uint32_t second)
        : QEvent(Kind()), control(std::move(pictureBox)), message(messageNumber), wParam(first), lParam(second) {}
    const std::string control;
    const std::uint32_t message, wParam, lParam;
};

// A picture box: its own native window, a background colour and a picture drawn at natural size from the top-left.
class PictureBox : public QWidget {
public:
    PictureBox(QWidget* parent, QPixmap picture, QColor background);
    const QPixmap& picture() const { return picture_; }

    std::function<void()> onClick;
    // A mouse move: button and shift masks, position in pixels.
    std::function<void(std::int16_t button, std::int16_t shift, float x, float y)> onMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool pressed_ = false;
};

// A label: clicks are reported; text wraps at word boundaries.
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Reports clicks to click; the label is then a link for assistive technology. Cannot fail.
    void SetClickHandler(std::function<void()> click);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// A three-state check box whose user clicks only tick and untick; a grayed box clicked becomes unticked.
class ThreeStateCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

// What a control's widget reports to, and what its window decides for it.
struct ControlHooks {
    std::function<void()> click;  // the control's click handler; empty when it has none
    // Picture boxes: a mouse move, button and shift masks and the position in pixels.
    std::function<void(std::int16_t button, std::int16_t shift, float x, float y)> mouseMove;
    bool arrowPointer = false;  // the window shows a pointer of its own (the hourglass); pictures and labels the arrow
};

// Makes the widget that stands for control c inside parent, with its caption, colours, picture and events; its
// place, font, state and focus order are the window's to set. A kind it does not know raises the run-time error.
QWidget* CreateControl(const forms::ControlLayout& c, QWidget* parent, ControlHooks hooks);

// The mouse button and keyboard masks of a mouse event (1 left, 2 right, 4 middle; 1 shift, 2 ctrl, 4 alt).
std::int16_t ButtonMask(Qt::MouseButtons buttons);
std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers);

}  // namespace qtforms
