#include "platform/freedesktop/shell_busy.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/qt/forms_for_shell.h"

namespace freedesktop {
namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

struct HeldEvent {
    QPointer<QObject> receiver;
    QEvent::Type type;
};

class BusyFilter : public QObject {
public:
    std::vector<QPointer<QWidget>> admitted;
    std::vector<HeldEvent> held;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (IsInput(type)) return !IsAdmitted(receiver);
        // The tray icons' callback messages: a click during the call is dropped, not handled after it.
        if (qtforms::IsWindowMessage(*event)) return true;
        // The run time's own notices run the program's activate handler or show its windows: deliver them later.
        if (qtforms::IsWindowNotice(*event) && !IsAdmitted(receiver)) {
            held.push_back({receiver, type});
            return true;
        }
        return false;
    }

private:
    bool IsAdmittedWidget(const QWidget* widget) const {
        // Up through parents, across windows too: a box's menus and tips belong to the box.
        for (; widget != nullptr; widget = widget->parentWidget()) {
            for (const auto& window : admitted)
                if (window == widget) return true;
        }
        return false;
    }

    bool IsAdmitted(QObject* receiver) const {
        if (auto* widget = qobject_cast<QWidget*>(receiver)) return IsAdmittedWidget(widget);
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            // Input reaches a widget's native window first.
            for (QWidget* topLevel : QApplication::topLevelWidgets())
                if (topLevel->windowHandle() == window) return IsAdmittedWidget(topLevel);
        }
        return false;
    }
};

struct BusyState {
    int depth = 0;
    BusyFilter* filter = nullptr;
    std::vector<QPointer<QSocketNotifier>> heldNotifiers;
    // Watch the held notifiers' descriptors (without reading them) for a termination request to close boxes on.
    std::vector<QSocketNotifier*> watchers;
    std::vector<QPointer<QDialog>> openBoxes;
    std::vector<std::function<void()>> idleWork;
};

BusyState& State() {
    static BusyState state;
    return state;
}

void CloseWhenEnding(QDialog* box) {
    // Queued: the box may not be running its own loop yet.
    QMetaObject::invokeMethod(box, &QWidget::close, Qt::QueuedConnection);
}

void OnHeldNotifierReady(QSocketNotifier* watcher) {
    BusyState& state = State();
    // The descriptor stays readable until the held notifier reads it after the call: watch no further.
    watcher->setEnabled(false);
    if (!qtforms::EndRequested()) return;
    for (QSocketNotifier* other : state.watchers) other->setEnabled(false);
    for (const auto& box : state.openBoxes)
        if (box) CloseWhenEnding(box);
}

}  // namespace

bool ShellBusy() { return State().depth > 0; }

void RunWhenShellIdle(std::function<void()> work) {
    if (!work) return;
    if (!ShellBusy()) {
        work();
        return;
    }
    State().idleWork.push_back(std::move(work));
}

ShellBusyScope::ShellBusyScope() {
    BusyState& state = State();
    if (state.depth++ > 0 || QCoreApplication::instance() == nullptr) return;
    state.filter = new BusyFilter;
    QCoreApplication::instance()->installEventFilter(state.filter);
    // The run time reads its termination-signal pipe through a notifier of the application object.
    for (QSocketNotifier* notifier : QCoreApplication::instance()->findChildren<QSocketNotifier*>()) {
        if (!notifier->isEnabled()) continue;
        notifier->setEnabled(false);
        state.heldNotifiers.emplace_back(notifier);
        if (notifier->type() != QSocketNotifier::Read) continue;
        auto* watcher = new QSocketNotifier(notifier->socket(), QSocketNotifier::Read);
        QObject::connect(watcher, &QSocketNotifier::activated, [watcher] { OnHeldNotifierReady(watcher); });
        state.watchers.push_back(watcher);
    }
}

ShellBusyScope::~ShellBusyScope() {
    BusyState& state = State();
    if (--state.depth > 0) return;
    if (state.filter != nullptr) {
        std::vector<HeldEvent> held = std::move(state.filter->held);
        delete state.filter;  // removes itself from the application's filters
        state.filter = nullptr;
        for (QSocketNotifier* watcher : std::exchange(state.watchers, {})) delete watcher;
        for (auto& notifier : state.heldNotifiers)
            if (notifier) notifier->setEnabled(true);
        state.heldNotifiers.clear();
        for (const HeldEvent& event : held)
            if (event.receiver) QCoreApplication::postEvent(event.receiver, new QEvent(event.type));
    }
    for (auto& work : std::exchange(state.idleWork, {})) {
        if (QCoreApplication::instance() != nullptr) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        } else {
            work();
        }
    }
}

void ShellBusyScope::Admit(QWidget* window) {
    if (State().filter != nullptr && window != nullptr) State().filter->admitted.emplace_back(window);
}

int ShellBusyScope::Exec(QDialog* box) {
    Admit(box);
    BusyState& state = State();
    state.openBoxes.emplace_back(box);
    if (qtforms::EndRequested()) CloseWhenEnding(box);
    const int result = box->exec();
    state.openBoxes.erase(std::remove(state.openBoxes.begin(), state.openBoxes.end(), box), state.openBoxes.end());
    return result;
}

}  // namespace freedesktop
