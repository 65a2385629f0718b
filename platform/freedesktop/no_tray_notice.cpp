/*
 * Tells the user once that the desktop shows no tray icons. TellNoTray first tries Notify, a
 * blocking D-Bus call to the notification server, and falls back to a message box that it shows
 * without waiting, so the box needs a running event loop.
 */
#include "platform/freedesktop/no_tray_notice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMessageBox>
#include <QString>
#include <QVariantMap>

#include "platform/freedesktop/tray_log.h"

namespace freedesktop {
namespace {

// org.freedesktop.Notifications.Notify; false when no server answers.
bool Notify() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString server = QStringLiteral("org.freedesktop.Notifications");
    // Only a server already running on the bus counts; without one the caller shows its window.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(server)) return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(server, QStringLiteral("/org/freedesktop/Notifications"),
                                                         server, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("purgo"));
    notify << QStringLiteral("Purgo") << uint{0} << QStringLiteral("purgo") << QString::fromUtf8(kNoTraySummary)
           << QString::fromUtf8(kNoTrayBody) << QStringList() << hints << qint32{-1};
    // Blocks the calling thread for up to five seconds; a timeout or an error reply counts as not
    // told.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(notify, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

void TellNoTray() {
    static bool told = false;
    if (told) return;
    // Set before the attempt, so a later call does nothing whichever way this one ends.
    told = true;
    if (Notify()) {
        qCDebug(TrayLog) << "no tray: the user was told in a desktop notification";
        return;
    }
    qCDebug(TrayLog) << "no tray and no notification server: the user is told in a window";
    // No notification server either: a window of its own, which the user closes.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Purgo"), QString::fromUtf8(kNoTraySummary),
                                QMessageBox::Ok);
    box->setInformativeText(QString::fromUtf8(kNoTrayBody));
    // No pointer to the box is kept, so it must delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace freedesktop
