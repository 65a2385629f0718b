// SetTaskbarCreatedHandler: a tray host appearing (the first one, or one restarted) is a new
// taskbar. Both kinds of host are watched by notification, never by polling: an XEmbed tray
// announces itself with the MANAGER message on the root window, and a StatusNotifierWatcher
// by taking its D-Bus name.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>
#include <string>
#include <xcb/xcb.h>

#include "platform/freedesktop/shell_busy.h"
#include "platform/shell.h"

namespace shell {
namespace {

std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}

// From the event loop, never inside the notification itself; notices that come together make one call.
void ReportNewTaskbar() {
    static bool pending = false;
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            pending = false;
            // A new taskbar met during an emptying is reported once the shell call has returned.
            if (auto handler = Handler()) freedesktop::RunWhenShellIdle(handler);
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

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// A tray host that takes the tray selection sends MANAGER to every client listening on the root window.
class TrayManagerWatcher : public QAbstractNativeEventFilter {
public:
    explicit TrayManagerWatcher(xcb_connection_t* connection) {
        const int screenNumber = DisplayScreen();
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0 || screens.data == nullptr) return;
        const xcb_window_t root = screens.data->root;
        manager_ = Atom(connection, "MANAGER");
        selection_ = Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
        if (manager_ == XCB_NONE || selection_ == XCB_NONE) return;
        // Add structure events of the root to what this client hears there, keeping whatever Qt chose.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
        if (attributes == nullptr) return;
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(attributes);
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        active_ = true;
    }

    bool active() const { return active_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type == manager_ && client->format == 32 && client->data.data32[1] == selection_)
            ReportNewTaskbar();
        return false;  // Qt's own tray code docks its icons on the same message
    }

private:
    xcb_atom_t manager_ = XCB_NONE;
    xcb_atom_t selection_ = XCB_NONE;
    bool active_ = false;
};

void StartWatching() {
    static bool started = false;
    if (started || qApp == nullptr) return;
    started = true;
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>(); x11 != nullptr && x11->connection()) {
        auto* watcher = new TrayManagerWatcher(x11->connection());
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
