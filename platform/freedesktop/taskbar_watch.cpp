// SetTaskbarCreatedHandler: a tray host appearing (the first one, or one restarted) is a new
// taskbar. Both kinds of host are watched by notification, never by polling: the X11 tray
// selection's new owner (XFixes) and the StatusNotifierWatcher's D-Bus name.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/shell.h"

namespace shell {
namespace {

std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}

// From the event loop, never inside the notification itself.
void ReportNewTaskbar() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (auto handler = Handler()) handler();
        },
        Qt::QueuedConnection);
}

// The screen number of $DISPLAY (":0.1" is screen 1), whose tray selection is _NET_SYSTEM_TRAY_S<n>.
int DisplayScreen() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    const std::string text(display);
    const auto colon = text.rfind(':');
    const auto dot = text.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? 0 : std::atoi(text.c_str() + dot + 1);
}

class TraySelectionWatcher : public QAbstractNativeEventFilter {
public:
    explicit TraySelectionWatcher(xcb_connection_t* connection) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (extension == nullptr || !extension->present) return;
        std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DisplayScreen());
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        if (atom == nullptr) return;
        selection_ = atom->atom;
        std::free(atom);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (screen == nullptr) return;
        eventBase_ = extension->first_event;
        xcb_xfixes_select_selection_input(connection, screen->root, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        xcb_flush(connection);
        active_ = true;
    }

    bool active() const { return active_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != eventBase_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == selection_ && notify->owner != XCB_NONE) ReportNewTaskbar();
        return false;  // Qt's own tray code wants to see it too
    }

private:
    xcb_atom_t selection_ = XCB_NONE;
    std::uint8_t eventBase_ = 0;
    bool active_ = false;
};

void StartWatching() {
    static bool started = false;
    if (started || qApp == nullptr) return;
    started = true;
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>(); x11 != nullptr && x11->connection()) {
        auto* watcher = new TraySelectionWatcher(x11->connection());
        if (watcher->active()) {
            qApp->installNativeEventFilter(watcher);
        } else {
            delete watcher;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                                QDBusServiceWatcher::WatchForRegistration, qApp);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, qApp, [] { ReportNewTaskbar(); });
    }
}

}  // namespace

void SetTaskbarCreatedHandler(std::function<void()> handler) {
    Handler() = std::move(handler);
    if (Handler()) StartWatching();
}

}  // namespace shell
