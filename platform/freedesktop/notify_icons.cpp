// Shell_NotifyIconA on a freedesktop desktop: each record becomes a QSystemTrayIcon
// (StatusNotifierItem or XEmbed, whichever the desktop offers).
#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/freedesktop/status_notifier_host.h"
#include "platform/freedesktop/tray_messages.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"

namespace shell {
namespace {

using IconKey = std::pair<std::uint32_t, std::uint32_t>;  // owner window, icon id

struct TrayEntry {
    std::unique_ptr<QMenu> menu;  // StatusNotifierItem only; outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> icon;
};

// Made with the first icon and never destroyed by a static destructor: exit() (Qt's X11 plugin calls it when the
// display goes) runs those after Qt may have begun to go. The icons go in order at the end of the program instead.
std::map<IconKey, TrayEntry>& Icons() {
    static auto* const icons = new std::map<IconKey, TrayEntry>;
    static const bool deletedAtEnd = [] {
        // Every icon this process added goes when it ends, rather than being left to the tray host to notice.
        qtforms::AtEnd([] {
            if (qtforms::DisplayLost()) return;  // the icons went with the display
            for (auto& [key, entry] : *icons) entry.icon->hide();
            icons->clear();
        });
        return true;
    }();
    (void)deletedAtEnd;
    return *icons;
}

// What a tray activation means for the owner; nothing for an activation Qt cannot name.
std::optional<freedesktop::IconAction> ActionOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return freedesktop::IconAction::Press;
        case QSystemTrayIcon::DoubleClick:
            return freedesktop::IconAction::DoubleClick;
        case QSystemTrayIcon::Context:
            return freedesktop::IconAction::ContextPress;
        case QSystemTrayIcon::MiddleClick:
            return freedesktop::IconAction::MiddlePress;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return std::nullopt;
}

// Whether a StatusNotifierItem host is registered: what Qt asks before it makes a tray icon a D-Bus item.
// Asked without starting the watcher if it is not running; false on any error or without a session bus.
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

// A right click reaches an item through the protocol's ContextMenu, which hosts call when the item offers
// no D-Bus menu (plasmashell): the options then open at once, and no menu is made. Two hosts differ:
// - lxqt-panel takes the path Qt gives an item without a menu for a menu and asks it to show at each right
//   click: the item offers an empty menu, and its opening opens the options (an empty menu is never shown,
//   so the keyboard goes to the dialog);
// - xfce4-panel never calls ContextMenu: it opens the item's D-Bus menu, or a menu of its own when the item has
//   none, and a shown menu, even an empty one, keeps the keyboard from the dialog until it closes; there the
//   item carries a one-entry menu, named as the owner window whose options the entry opens.
// Null on the XEmbed path, where the right click arrives as such and a menu would only be in its way.
std::unique_ptr<QMenu> ContextMenuFor(QSystemTrayIcon& icon, std::uint32_t owner) {
    // With no such host the icon is an XEmbed one: no menu is made at all, as a menu brings the widget style in.
    if (!StatusNotifierHostRegistered()) return nullptr;
    const freedesktop::RightClickRoute route = freedesktop::HostRightClickRoute();
    if (route == freedesktop::RightClickRoute::ContextMenu) return nullptr;
    auto menu = std::make_unique<QMenu>();
    if (route == freedesktop::RightClickRoute::MenuEntryOnly) menu->addAction(qtforms::WindowCaption(owner));
    icon.setContextMenu(menu.get());
    // Only the StatusNotifierItem back end gives a tray icon's menu a platform (D-Bus) menu.
    if (menu->platformMenu() != nullptr) return menu;
    icon.setContextMenu(nullptr);
    return nullptr;
}

// Connects the item's menu to what a right click does: its one entry when it has one, its opening otherwise.
void ConnectRightClick(const QMenu& menu, QObject* context, std::function<void()> rightClick) {
    if (menu.actions().isEmpty())
        QObject::connect(&menu, &QMenu::aboutToShow, context, std::move(rightClick));
    else
        QObject::connect(menu.actions().constFirst(), &QAction::triggered, context, std::move(rightClick));
}

void DisconnectRightClick(const QMenu& menu) {
    QObject::disconnect(&menu, &QMenu::aboutToShow, nullptr, nullptr);
    if (!menu.actions().isEmpty())
        QObject::disconnect(menu.actions().constFirst(), &QAction::triggered, nullptr, nullptr);
}

}  // namespace

std::int32_t Shell_NotifyIconA(std::uint32_t dwMessage, const NotifyIconDataA* lpData) {
    if (lpData == nullptr || QCoreApplication::instance() == nullptr) return 0;
    const NotifyIconDataA record = *lpData;
    const IconKey key{record.hWnd, record.uID};
    auto& icons = Icons();
    switch (dwMessage) {
        case NIM_ADD: {
            if (!qtforms::IsWindowHandle(record.hWnd)) return 0;
            auto& entry = icons[key];
            if (entry.icon) {
                // Added again (a new taskbar): dock afresh on whatever tray host runs now.
                entry.icon->hide();
                QObject::disconnect(entry.icon.get(), &QSystemTrayIcon::activated, nullptr, nullptr);
                if (entry.menu) DisconnectRightClick(*entry.menu);
            } else {
                entry.icon = std::make_unique<QSystemTrayIcon>();
                entry.menu = ContextMenuFor(*entry.icon, record.hWnd);
            }
            if (record.uFlags & NIF_MESSAGE) {
                const std::uint32_t owner = record.hWnd, id = record.uID, message = record.uCallbackMessage;
                const auto deliver = [owner, id, message](freedesktop::IconAction action) {
                    // Queued: the owner handles them from the event loop, never inside Qt's signal.
                    for (std::uint32_t mouse : freedesktop::MouseMessagesFor(action))
                        qtforms::PostWindowMessage(owner, message, id, mouse);
                };
                QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                                 [deliver](QSystemTrayIcon::ActivationReason reason) {
                                     if (const auto action = ActionOf(reason)) deliver(*action);
                                 });
                if (entry.menu)
                    ConnectRightClick(*entry.menu, entry.icon.get(),
                                      [deliver] { deliver(freedesktop::IconAction::ContextPress); });
            }
            entry.icon->setIcon((record.uFlags & NIF_ICON) ? qtforms::IconForHandle(record.hIcon) : QIcon());
            entry.icon->setToolTip((record.uFlags & NIF_TIP) ? QString::fromLatin1(freedesktop::TipText(record))
                                                             : QString());
            entry.icon->show();
            return 1;
        }
        case NIM_DELETE: {
            auto it = icons.find(key);
            if (it == icons.end()) return 0;
            if (qtforms::DisplayLost()) return 1;  // the icon went with the display; its objects stay untouched
            it->second.icon->hide();
            // Either may be inside its own signal right now.
            it->second.icon.release()->deleteLater();
            if (it->second.menu) it->second.menu.release()->deleteLater();
            icons.erase(it);
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace shell
