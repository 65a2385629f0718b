/*
 * Keeps the action the command line asks for in one function-local string and passes it on as a
 * blocking session-bus call. TakeStartupAction has to return true before
 * HandStartupActionToRunningCopy is of use, because the hand-over sends whatever string is stored,
 * even an empty one.
 */
#include "platform/qt/startup_action.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <cstdio>
#include <string>

#include "platform/qt/forms_for_shell.h"

namespace qtforms {
namespace {

std::string& Action() {
    static std::string action;
    return action;
}

}  // namespace

std::string_view StartupAction() { return Action(); }

bool TakeStartupAction(const QStringList& arguments) {
    if (!arguments.contains(QString::fromUtf8(kEmptyTrashOption))) return false;
    Action() = kEmptyTrashAction;
    return true;
}

bool HandStartupActionToRunningCopy() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromUtf8(kApplicationBusName), QString::fromUtf8(kApplicationObjectPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
    // ActivateAction takes a name, parameters and platform data, so the two empty containers must
    // be sent too.
    call << QString::fromStdString(Action()) << QVariantList() << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    std::fprintf(stderr, "purgo: the running Purgo could not be asked to empty: %s\n",
                 bus.isConnected() ? reply.errorMessage().toLocal8Bit().constData() : "no session bus");
    return false;
}

}  // namespace qtforms
