#include "platform/qt/form_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/qt/appearance.h"
#include "platform/qt/display_sync.h"
#include "platform/qt/keyboard_focus.h"
#include "platform/qt/pictures.h"
#include "platform/qt/window_decorations.h"

namespace qtforms {
namespace {

const QEvent::Type kActivateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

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

}  // namespace

FormWindow*& ActiveForm() {
    static FormWindow* active = nullptr;
    return active;
}

FormWindow::FormWindow(forms::FormId id, const forms::FormLayout& layout, forms::FormHandlers handlers)
    : QWidget(nullptr), id_(id), layout_(layout), handlers_(std::move(handlers)) {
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

void FormWindow::ShowAndActivate() {
    const bool first = !place_.has_value();
    if (first) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    ShowWithKeyboardFocus(this);
    RequestTitleOnlyFrame(this, layout_.movable);
    raise();
    activateWindow();
    if (first) place_ = pos();
    if (ActiveForm() != this) {
        ActiveForm() = this;
        PostActivate();
    }
}

void FormWindow::HideWindow() {
    hide();
    if (ActiveForm() == this) ActiveForm() = nullptr;
}

void FormWindow::PaintNow() {
    if (!isVisible()) return;
    // A window just shown is drawable only once the display has mapped it; wait for that, briefly.
    const QDeadlineTimer deadline(1000);
    while (!AllExposed(this) && !deadline.hasExpired()) {
        QTimer wakeUp;
        wakeUp.setSingleShot(true);
        wakeUp.start(20);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    repaint();
    for (QWidget* child : findChildren<QWidget*>()) {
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

void FormWindow::RunClick(const std::string& control) const {
    auto it = handlers_.click.find(control);
    if (it == handlers_.click.end() || !it->second) return;
    auto click = it->second;
    click();
}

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
    switch (e->type()) {
        case QEvent::WindowActivate:
            // The user brought the window back to the front: it is the program's active window again.
            if (isVisible() && ActiveForm() != this) {
                ActiveForm() = this;
                PostActivate();
            }
            break;
        case QEvent::Move:
            // A window that must not move goes back where it stood when a title-bar drag moved it.
            if (!layout_.movable && place_ && isVisible() && pos() != *place_) move(*place_);
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

void FormWindow::closeEvent(QCloseEvent* e) {
    // A close request unloads the window: its handler runs (it may end the program), then it is hidden.
    e->ignore();
    if (!RunUnload()) HideWindow();
}

void FormWindow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (defaultButton_ != nullptr && defaultButton_->isEnabled() && defaultButton_->isVisible()) {
                defaultButton_->click();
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

}  // namespace qtforms
