#pragma once
// The widgets that stand for the layout's controls. Each reports its events through
// the std::function members; none knows the program's handlers.
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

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

// The mouse button and keyboard masks of a mouse event (1 left, 2 right, 4 middle; 1 shift, 2 ctrl, 4 alt).
std::int16_t ButtonMask(Qt::MouseButtons buttons);
std::int16_t ShiftMask(Qt::KeyboardModifiers modifiers);

}  // namespace qtforms
