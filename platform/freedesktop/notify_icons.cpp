// Shell_NotifyIconA on a freedesktop desktop: each record becomes a QSystemTrayIcon
// (StatusNotifierItem or XEmbed, whichever the desktop offers).
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/freedesktop/desktop_actions.h"
#include "platform/freedesktop/no_tray_notice.h"
#include "platform/freedesktop/status_notifier_host.h"
#include "platform/freedesktop/tray_log.h"
#include "platform/freedesktop/tray_messages.h"
#include "platform/freedesktop/tray_presence.h"
#include "platform/qt/forms_for_shell.h"
#include "platform/shell.h"

namespace shell {
namespace {

using IconKey = std::pair<std::uint32_t, std::uint32_t>;  // owner window, icon id

struct TrayEntry {
    NotifyIconDataA record{};               // the last add: whom a click is for, with which callback message
    std::unique_ptr<QMenu> menu;            // StatusNotifierItem only; outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> icon;  // none while the desktop has no tray
};

// Made with the first icon and never destroyed by a static destructor: exit() (Qt's X11 plugin calls it when the
// display goes) runs those after Qt may have begun to go. The icons go in order at the end of the program instead.
std::map<IconKey, TrayEntry>& Icons() {
    static auto* const icons = new std::map<IconKey, TrayEntry>;
    static const bool deletedAtEnd = [] {
        // Every icon this process added goes when it ends, rather than being left to the tray host to notice.
        qtforms::AtEnd([] {
            if (qtforms::DisplayLost()) return;  // the icons went with the display
            for (auto& [key, entry] : *icons)
                if (entry.icon) entry.icon->hide();
            icons->clear();
        });
        return true;
    }();
    (void)deletedAtEnd;
    return *icons;
}

// Qt makes its tray icons D-Bus items or XEmbed windows as a StatusNotifierItem host is registered when it makes
// its first one, and keeps to that for the life of the process: asked here at the same moment, the answer is Qt's.
std::optional<bool>& IconsAreItems() {
    static std::optional<bool> items;
    return items;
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

// Posts an action on the icon to its owner, as the last add of key asked; nothing once the icon is deleted.
// Queued: the owner handles it from the event loop, never inside Qt's signal.
void Deliver(const IconKey& key, freedesktop::IconAction action) {
    const auto it = Icons().find(key);
    if (it == Icons().end() || !(it->second.record.uFlags & NIF_MESSAGE)) return;
    const NotifyIconDataA& record = it->second.record;
    for (std::uint32_t mouse : freedesktop::MouseMessagesFor(action))
        qtforms::PostWindowMessage(record.hWnd, record.uCallbackMessage, record.uID, mouse);
}

// The item's D-Bus menu for the host's route (see tray_routes.h): null where it carries none, and on the XEmbed
// path, where the right click arrives as such and a menu would only be in its way. Each entry delivers what it
// stands for; an empty menu delivers the right click when it opens.
std::unique_ptr<QMenu> ContextMenuFor(QSystemTrayIcon& icon, const IconKey& key) {
    // An XEmbed icon: no menu is made at all, as a menu brings the widget style in.
    if (!IconsAreItems().value_or(false)) return nullptr;
    const freedesktop::RightClickRoute route = freedesktop::HostRightClickRoute();
    if (route == freedesktop::RightClickRoute::ContextMenu) {
        qCDebug(freedesktop::TrayLog) << "the item carries no menu: the host calls its ContextMenu";
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>();
    for (freedesktop::MenuEntry entry : freedesktop::MenuEntriesFor(route)) {
        const bool empties = entry == freedesktop::MenuEntry::Empty;
        QAction* action = menu->addAction(empties ? QString::fromUtf8(freedesktop::kEmptyEntryCaption)
                                                  : qtforms::WindowCaption(key.first));
        qCDebug(freedesktop::TrayLog) << "the item's menu entry" << action->text();
        QObject::connect(action, &QAction::triggered, &icon, [key, empties] {
            Deliver(key, empties ? freedesktop::IconAction::Press : freedesktop::IconAction::ContextPress);
        });
    }
    if (menu->actions().isEmpty()) {
        qCDebug(freedesktop::TrayLog) << "the item's menu is empty: its opening is the right click";
        QObject::connect(menu.get(), &QMenu::aboutToShow, &icon,
                         [key] { Deliver(key, freedesktop::IconAction::ContextPress); });
    }
    icon.setContextMenu(menu.get());
    // Only the StatusNotifierItem back end gives a tray icon's menu a platform (D-Bus) menu.
    if (menu->platformMenu() != nullptr) return menu;
    qCDebug(freedesktop::TrayLog) << "Qt made no D-Bus menu of the item's menu: the item carries none";
    icon.setContextMenu(nullptr);
    return nullptr;
}

// A few seconds after an add that found no tray, the user is told once, unless a tray came meanwhile: a panel
// started with the session may come up after the program.
constexpr int kTrayGraceMs = 5000;

void ExpectTray() {
    static QTimer* const grace = [] {
        auto* timer = new QTimer(qApp);
        timer->setSingleShot(true);
        timer->setInterval(kTrayGraceMs);
        QObject::connect(timer, &QTimer::timeout, qApp, [] {
            bool waiting = false;
            for (const auto& [key, entry] : Icons()) waiting = waiting || !entry.icon;
            if (!waiting) return;
            if (freedesktop::TrayPresent()) {
                qCDebug(freedesktop::TrayLog) << "a tray is there" << kTrayGraceMs << "ms after an add that found none";
                return;
            }
            qCDebug(freedesktop::TrayLog) << "still no tray" << kTrayGraceMs << "ms after an add: the user is told";
            freedesktop::TellNoTray();
        });
        return timer;
    }();
    if (!grace->isActive()) grace->start();
}

// A dock request can miss a tray that is starting. Budgie's System Tray applet takes the tray selection and, as its
// panel lays itself out, gives it up for a new tray window a moment later; Qt remembers the tray window it found
// and forgets it only when it sees that window destroyed, so when the short-lived one goes before Qt has begun to
// watch it, Qt sends every later request to a window that no longer exists, and the icon never shows again (about
// one panel restart in six on a busy machine). After each dock the icons are looked at, at growing intervals, and
// one still sitting on the root window is asked for again, to whatever window owns the selection now.
constexpr int kDockChecksMs[] = {2000, 4000, 8000, 16000, 32000};

// Asks the tray again for each of this process's XEmbed icon windows (Qt's QSystemTrayIconSys) that still sits on
// the root window; whether there was one.
bool RedockStrandedIcons() {
    bool stranded = false;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() != QLatin1String("QSystemTrayIconSys") || !widget->isVisible() ||
            !freedesktop::OnRootWindow(widget->internalWinId()))
            continue;
        qCDebug(freedesktop::TrayLog) << "an XEmbed icon is still on the root window: asked for again";
        stranded = freedesktop::RequestDock(widget->internalWinId()) || stranded;
    }
    return stranded;
}

// (Re)starts the checks after a dock; a later dock starts them afresh.
void CheckDocking(std::size_t check = 0) {
    static QTimer* const timer = [] {
        auto* t = new QTimer(qApp);
        t->setSingleShot(true);
        return t;
    }();
    if (IconsAreItems().value_or(true) || check >= std::size(kDockChecksMs)) return;
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, qApp, [check] {
        if (RedockStrandedIcons()) CheckDocking(check + 1);
    });
    timer->start(kDockChecksMs[check]);
}

void Show(TrayEntry& entry) {
    const NotifyIconDataA& record = entry.record;
    entry.icon->setIcon((record.uFlags & NIF_ICON) ? qtforms::IconForHandle(record.hIcon) : QIcon());
    entry.icon->setToolTip((record.uFlags & NIF_TIP) ? QString::fromLatin1(freedesktop::TipText(record)) : QString());
    entry.icon->show();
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
            // The owner can be asked to empty from the desktop's menu entry from now on, icon or not.
            freedesktop::OfferDesktopActions([key] { Deliver(key, freedesktop::IconAction::Press); });
            auto& entry = icons[key];
            entry.record = record;
            if (entry.icon) {
                qCDebug(freedesktop::TrayLog).nospace()
                    << "icon " << key.second << " added again (a new taskbar): "
                    << (IconsAreItems().value_or(false) ? "the D-Bus item is left to Qt, which registers it anew"
                                                        : "the XEmbed icon docks afresh");
                Show(entry);
                // Added again (a new taskbar): an XEmbed icon docks afresh on whatever tray host runs now. A D-Bus
                // item is not touched: Qt registers it again itself when the watcher comes back, and hiding and
                // showing it would register it once more, from a new connection.
                if (!IconsAreItems().value_or(false)) {
                    entry.icon->hide();
                    entry.icon->show();
                    CheckDocking();
                }
                return 1;
            }
            // No tray of either kind: no icon is made yet, so that Qt chooses its kind when there is one (it does
            // so once); the program adds it again when a taskbar appears.
            if (!freedesktop::TrayPresent()) {
                qCDebug(freedesktop::TrayLog).nospace()
                    << "icon " << key.second << " not made: no tray (no StatusNotifierItem host registered with "
                    << "org.kde.StatusNotifierWatcher, no owner of the XEmbed tray selection)";
                ExpectTray();
                return 0;
            }
            if (!IconsAreItems()) {
                IconsAreItems() = freedesktop::StatusNotifierHostRegistered();
                qCDebug(freedesktop::TrayLog)
                    << (*IconsAreItems() ? "the icons are StatusNotifierItems: a host is registered with "
                                           "org.kde.StatusNotifierWatcher"
                                         : "the icons are XEmbed windows: no StatusNotifierItem host is registered, "
                                           "and an XEmbed tray owns the tray selection");
            }
            entry.icon = std::make_unique<QSystemTrayIcon>();
            entry.menu = ContextMenuFor(*entry.icon, key);
            QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, entry.icon.get(),
                             [key](QSystemTrayIcon::ActivationReason reason) {
                                 if (const auto action = ActionOf(reason)) Deliver(key, *action);
                             });
            Show(entry);
            CheckDocking();
            return 1;
        }
        case NIM_DELETE: {
            auto it = icons.find(key);
            if (it == icons.end()) return 0;
            if (!it->second.icon) {
                icons.erase(it);
                return 1;
            }
            if (qtforms::DisplayLost()) return 1;  // the icon went with the display; its objects stay untouched
            qCDebug(freedesktop::TrayLog) << "icon" << key.second << "removed";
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
