#include "platform/freedesktop/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QString>

namespace freedesktop {

RightClickRoute HostRightClickRoute() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return RouteForWatcher("");
    const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"));
    if (!pid.isValid() || pid.value() == 0) return RouteForWatcher("");
    // The watcher's program, as the kernel names it; unreadable (another user, another namespace) means unknown.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    return RouteForWatcher(program.toStdString());
}

}  // namespace freedesktop
