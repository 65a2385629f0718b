#include "platform/freedesktop/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QString>

namespace freedesktop {

RightClickRoute HostRightClickRoute() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return RightClickRoute::ContextMenu;
    const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!pid.isValid() || pid.value() == 0) return RightClickRoute::ContextMenu;
    // The watcher's program, as the kernel names it; unreadable (another user, another namespace) means unknown.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    // xfce4-panel runs its status tray in the panel itself or, by default, in a plugin process of its own
    // (xfce4/panel/wrapper-2.0); it never calls ContextMenu and shows a menu of its own for an item without one.
    if (QFileInfo(program).fileName() == QStringLiteral("xfce4-panel") ||
        program.contains(QStringLiteral("/xfce4/panel/")))
        return RightClickRoute::MenuEntryOnly;
    // lxqt-panel (1.2) takes any menu path an item gives as a menu, even the one Qt gives for none, and then
    // never calls ContextMenu.
    if (QFileInfo(program).fileName() == QStringLiteral("lxqt-panel")) return RightClickRoute::MenuShown;
    return RightClickRoute::ContextMenu;
}

}  // namespace freedesktop
