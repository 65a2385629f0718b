/*
 * Answers org.freedesktop.Application calls on the session bus and turns the empty-trash action
 * into a call of the function the program supplied. OfferDesktopActions stores that function and,
 * on its first call, tries to register the object and then the bus name. A request, whether from
 * the bus or from the way the program was started, is queued on the event loop, and the stored
 * function is looked up only when that queued call runs.
 */
#include "platform/freedesktop/desktop_actions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <utility>

#include "platform/qt/forms_for_shell.h"

namespace freedesktop {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");

// Shared by the bus handler and the startup action; empty until OfferDesktopActions sets it, hence
// the test before each call.
std::function<void()>& EmptyAction() {
    static std::function<void()> action;
    return action;
}

// The interface without a generated adaptor: the three methods of org.freedesktop.Application, of which only
// ActivateAction does anything.
class ApplicationObject : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Application\">"
            "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"Open\"><arg type=\"as\" name=\"uris\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "<method name=\"ActivateAction\"><arg type=\"s\" name=\"action_name\" direction=\"in\"/>"
            "<arg type=\"av\" name=\"parameter\" direction=\"in\"/>"
            "<arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/></method>"
            "</interface>");
    }

    // False tells Qt that the message was not handled here; true means a reply was sent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface) return false;
        QDBusMessage reply;
        if (message.member() == QStringLiteral("ActivateAction") && !message.arguments().isEmpty() &&
            message.arguments().constFirst().toString() == QString::fromUtf8(qtforms::kEmptyTrashAction)) {
            // From the event loop: the caller has its answer before the emptying starts.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    if (EmptyAction()) EmptyAction()();
                },
                Qt::QueuedConnection);
            reply = message.createReply();
        } else if (message.member() == QStringLiteral("Activate") || message.member() == QStringLiteral("Open")) {
            reply = message.createReply();  // the program is running already; there is nothing to open
        } else {
            // ActivateAction with another action name, or with no arguments, also ends here.
            reply = message.createErrorReply(QDBusError::NotSupported,
                                             QStringLiteral("Purgo has no such action: ") + message.member());
        }
        connection.send(reply);
        return true;
    }
};

}  // namespace

void OfferDesktopActions(std::function<void()> empty) {
    EmptyAction() = std::move(empty);
    static bool offered = false;
    // Later calls only replace the function; without a bus connection the first time, registration
    // is not tried again.
    if (offered) return;
    offered = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Static because the connection keeps using the object after this function returns.
        static ApplicationObject object;
        // The object comes first, so whoever sees the name can already reach it.
        if (bus.registerVirtualObject(QString::fromUtf8(qtforms::kApplicationObjectPath), &object))
            bus.registerService(QString::fromUtf8(qtforms::kApplicationBusName));
    }
    // Outside the bus check: this start works without a session bus too.
    if (qtforms::StartupAction() == qtforms::kEmptyTrashAction)
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (EmptyAction()) EmptyAction()();
            },
            Qt::QueuedConnection);
}

}  // namespace freedesktop
