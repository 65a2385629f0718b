/*
 * Asks the session bus for the process that owns the watcher name, reads that process's program
 * from /proc and looks up the right-click route for it. A step that fails passes an empty program
 * to the same lookup, so the caller gets a route in every case and the log says why.
 */
#include "platform/freedesktop/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QString>

#include "platform/freedesktop/tray_log.h"

namespace freedesktop {
namespace {

// The length goes along because a string_view need not end in a null.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The route of the watcher's program, said with what chose it.
RightClickRoute RouteOf(const QString& program, const QString& owner) {
    const RightClickRoute route = RouteForWatcher(program.toStdString());
    // Only for the log line: the route is already chosen above.
    const std::string_view entry = HostEntryFor(program.toStdString());
    const QString why = entry.empty() ? QStringLiteral("a host not in the table")
                                      : QStringLiteral("the table's host \"%1\"").arg(Text(entry));
    // One arg call with all three texts, not a chain: owner may hold a program path, and a "%3" in
    // it would be replaced by a later arg.
    qCDebug(TrayLog).noquote()
        << QStringLiteral("right-click route %1 for %2 (%3)").arg(Text(RouteName(route)), owner, why);
    return route;
}

}  // namespace

RightClickRoute HostRightClickRoute() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return RouteOf({}, QStringLiteral("no session bus"));
    const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"));
    // A name without an owner gives an error reply, so a missing watcher ends here too.
    if (!pid.isValid() || pid.value() == 0)
        return RouteOf({}, QStringLiteral("a StatusNotifierWatcher whose process the bus does not tell"));
    // The watcher's program, as the kernel names it; unreadable (another user, another namespace) means unknown.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    // The placeholder "(unreadable)" goes only into the log text; the lookup gets the empty
    // string.
    return RouteOf(program, QStringLiteral("the StatusNotifierWatcher of process %1, program \"%2\"")
                                .arg(pid.value())
                                .arg(program.isEmpty() ? QStringLiteral("(unreadable)") : program));
}

}  // namespace freedesktop
