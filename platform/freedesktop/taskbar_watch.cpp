// SetTaskbarCreatedHandler: a tray host appearing (the first one, or one restarted) is a new
// taskbar. Both kinds of host are watched by notification, never by polling: an XEmbed tray
// announces itself with the MANAGER message on the root window, and a StatusNotifierWatcher
// by taking its D-Bus name. Also whether either kind is there now (tray_presence.h).
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <xcb/xcb.h>

#include "platform/freedesktop/shell_busy.h"
#include "platform/freedesktop/tray_log.h"
#include "platform/freedesktop/tray_presence.h"
#include "platform/shell.h"

namespace shell {
namespace {

std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}

// How long after a tray host's last notice the new taskbar is reported. One restart gives several notices a
// fraction of a second apart (GNOME Shell's extension takes the watcher name and, after it, the XEmbed tray
// selection), and each report re-docks an XEmbed icon: they make one report.
constexpr int kNoticesSettleMs = 500;

// From the event loop, never inside the notification itself; notices that come close together make one call.
void ReportNewTaskbar(const char* notice) {
    static int notices = 0;
    static QTimer* const settle = [] {
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setInterval(kNoticesSettleMs);
        QObject::connect(timer, &QTimer::timeout, qApp, [] {
            qCDebug(freedesktop::TrayLog) << "a new taskbar, from" << notices << "notice(s): the icons are added again";
            notices = 0;
            // A new taskbar met during an emptying is reported once the shell call has returned.
            if (auto handler = Handler()) freedesktop::RunWhenShellIdle(handler);
        });
        return timer;
    }();
    ++notices;
    qCDebug(freedesktop::TrayLog) << "new-taskbar notice:" << notice;
    settle->start();  // (again): the report waits for the last notice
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

// The tray selection of the display's screen; XCB_NONE without an X display.
xcb_atom_t TraySelection(xcb_connection_t* connection) {
    return Atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(DisplayScreen()));
}

xcb_connection_t* XConnection() {
    if (qApp == nullptr) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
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
        selection_ = TraySelection(connection);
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
            ReportNewTaskbar("an XEmbed tray took the tray selection (MANAGER on the root window)");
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
    if (xcb_connection_t* connection = XConnection()) {
        auto* watcher = new TrayManagerWatcher(connection);
        if (watcher->active()) {
            qApp->installNativeEventFilter(watcher);
            qCDebug(freedesktop::TrayLog)
                << "new XEmbed trays are heard on the root window of screen" << DisplayScreen();
        } else {
            delete watcher;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                                QDBusServiceWatcher::WatchForRegistration, qApp);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, qApp,
                         [] { ReportNewTaskbar("org.kde.StatusNotifierWatcher was registered on the session bus"); });
        qCDebug(freedesktop::TrayLog) << "new StatusNotifierWatchers are heard on the session bus";
    }
}

}  // namespace
}  // namespace shell

namespace freedesktop {

bool StatusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

namespace {

// The window that owns the display's XEmbed tray selection now; XCB_NONE if none.
xcb_window_t TrayOwner(xcb_connection_t* connection) {
    const xcb_atom_t selection = shell::TraySelection(connection);
    if (selection == XCB_NONE) return XCB_NONE;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

}  // namespace

bool XEmbedTrayOwned() {
    xcb_connection_t* connection = shell::XConnection();
    return connection != nullptr && TrayOwner(connection) != XCB_NONE;
}

bool RequestDock(unsigned long window) {
    xcb_connection_t* connection = shell::XConnection();
    if (connection == nullptr || window == 0) return false;
    const xcb_window_t owner = TrayOwner(connection);
    const xcb_atom_t opcode = shell::Atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    if (owner == XCB_NONE || opcode == XCB_NONE) return false;
    constexpr std::uint32_t kRequestDock = 0;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = owner;
    request.type = opcode;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kRequestDock;
    request.data.data32[2] = static_cast<std::uint32_t>(window);
    xcb_send_event(connection, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    return true;
}

bool OnRootWindow(unsigned long window) {
    xcb_connection_t* connection = shell::XConnection();
    if (connection == nullptr || window == 0) return false;
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window)), nullptr);
    const bool onRoot = reply != nullptr && reply->parent == reply->root;
    std::free(reply);
    return onRoot;
}

}  // namespace freedesktop

namespace shell {

void SetTaskbarCreatedHandler(std::function<void()> handler) {
    Handler() = std::move(handler);
    if (Handler()) StartWatching();
}

}  // namespace shell
