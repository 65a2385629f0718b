/*
 * Listens on D-Bus for the end of the session or the machine, and holds that end up until the
 * program has finished its own work. JoinDesktopSession makes one client, which tries GNOME's
 * manager on the session bus and logind on the system bus, and keeps it if either accepts.
 * EndSession, Stop and PrepareForShutdown(true) lead to UnloadAllAndEnd. Finish, registered
 * through AtEnd, comes afterwards: it sends the answer still owed and drops the inhibitor, since
 * doing either earlier would let the session go on too soon.
 */
#include "platform/qt/desktop_session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFileInfo>
#include <cstdio>

#include "platform/qt/forms_for_shell.h"
#include "platform/qt/session_end.h"
#include "platform/qt/session_log.h"

namespace qtforms {
namespace {

// Serves as both the service name and the interface of the manager object; the signals and the
// answer use the client interface below instead.
const QString kGnomeService = QStringLiteral("org.gnome.SessionManager");
const QString kGnomeClientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The connection is tested first because an unconnected bus has no interface object to ask.
bool HasService(const QDBusConnection& bus, const QString& name) {
    return bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(name);
}

// Who serves a name, for the diagnostics: its process and program (python-dbusmock shows as python3).
QString OwnerOf(const QDBusConnection& bus, const QString& name) {
    // Uses the bus interface unchecked, so call this only after HasService has succeeded on the
    // same bus.
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    if (!pid.isValid()) return QStringLiteral("a process the bus does not tell");
    // The link may be unreadable, as for another user's process; the program name is then empty
    // and only the process number helps.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.value())).symLinkTarget();
    return QStringLiteral("process %1, program \"%2\"").arg(pid.value()).arg(program);
}

}  // namespace

bool DesktopSessionClient::RegisterWithGnome() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!HasService(bus, kGnomeService)) {
        qCDebug(SessionLog) << "GNOME's session manager is not on the session bus";
        return false;
    }
    // The start-up id gnome-session gave an autostarted program ties this client to its entry; it is used once.
    const QString startupId = qEnvironmentVariable("DESKTOP_AUTOSTART_ID");
    // Taken out of the environment once read, so that processes started from here later do not
    // inherit it.
    qunsetenv("DESKTOP_AUTOSTART_ID");
    QDBusMessage call = QDBusMessage::createMethodCall(kGnomeService, QStringLiteral("/org/gnome/SessionManager"),
                                                       kGnomeService, QStringLiteral("RegisterClient"));
    call << QStringLiteral("purgo") << startupId;
    const QDBusReply<QDBusObjectPath> reply = bus.call(call);
    if (!reply.isValid()) {
        qCDebug(SessionLog) << "GNOME's session manager refused the client:" << reply.error().message();
        return false;
    }
    // Known only from the reply, which is why the signals are connected after registering.
    // RespondToGnome sends its answers to this same object.
    gnomeClientPath_ = reply.value().path();
    qCDebug(SessionLog).noquote() << "registered with GNOME's session manager (" + OwnerOf(bus, kGnomeService) + ") as"
                                  << gnomeClientPath_;
    // The slots are matched by text at run time: renaming one or changing its parameter type
    // compiles, but the signal no longer arrives.
    bus.connect(kGnomeService, gnomeClientPath_, kGnomeClientInterface, QStringLiteral("QueryEndSession"), this,
                SLOT(QueryEndSession(quint32)));
    bus.connect(kGnomeService, gnomeClientPath_, kGnomeClientInterface, QStringLiteral("EndSession"), this,
                SLOT(EndSession(quint32)));
    bus.connect(kGnomeService, gnomeClientPath_, kGnomeClientInterface, QStringLiteral("CancelEndSession"), this,
                SLOT(CancelEndSession()));
    bus.connect(kGnomeService, gnomeClientPath_, kGnomeClientInterface, QStringLiteral("Stop"), this, SLOT(Stop()));
    return true;
}

bool DesktopSessionClient::InhibitShutdown() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!HasService(bus, kLogindService)) {
        qCDebug(SessionLog) << (bus.isConnected() ? "logind is not on the system bus" : "no system bus");
        // Said once, at start: what is missing, what it costs and what still works.
        std::fprintf(stderr,
                     "Purgo: %s, so there is no shutdown delay from logind: a shutdown or reboot without a logout "
                     "does not empty the Trash. The icon, the options and the emptying at the session's end work.\n",
                     bus.isConnected() ? "logind is not on the system bus" : "no system bus (D-Bus) to reach");
        return false;
    }
    // Connected before the inhibitor is taken: a lock held without hearing the announcement would
    // only make each shutdown wait for nothing.
    if (!bus.connect(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("PrepareForShutdown"), this,
                     SLOT(PrepareForShutdown(bool)))) {
        qCDebug(SessionLog) << "logind's PrepareForShutdown cannot be heard:" << bus.lastError().message();
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    // In order: what to inhibit, who asks, why, and the mode. "delay" postpones a shutdown up to
    // logind's own time limit, where "block" would forbid it.
    call << QStringLiteral("shutdown") << QStringLiteral("Purgo")
         << QStringLiteral("Empties the Trash as the session ends") << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call);
    if (!reply.isValid()) {
        qCDebug(SessionLog) << "logind refused the shutdown inhibitor:" << reply.error().message();
        return false;
    }
    // The lock lasts as long as the descriptor stays open, so it is kept in a member that outlives
    // the reply.
    inhibitor_ = reply.value();
    qCDebug(SessionLog).noquote() << "logind (" + OwnerOf(bus, kLogindService) + ")"
                                  << (inhibitor_.isValid() ? "holds the program's delay inhibitor for shutdown"
                                                           : "gave no inhibitor");
    // A valid reply can still carry no usable descriptor; that counts as failure too.
    return inhibitor_.isValid();
}

// Answers both QueryEndSession and EndSession; the first argument, true, agrees to the end of the
// session.
void DesktopSessionClient::RespondToGnome() {
    QDBusMessage response = QDBusMessage::createMethodCall(kGnomeService, gnomeClientPath_, kGnomeClientInterface,
                                                           QStringLiteral("EndSessionResponse"));
    response << true << QString();
    // Waited for: the process may end right after, and the answer must have left by then.
    QDBusConnection::sessionBus().call(response, QDBus::Block);
}

void DesktopSessionClient::Finish() {
    // Set only by EndSession. When the end came by Stop, by logind or from within the program, no
    // answer is sent.
    if (endSessionAnswerOwed_) {
        endSessionAnswerOwed_ = false;
        RespondToGnome();
    }
    // Replacing the descriptor closes the held one, and that closing is what logind takes as the
    // release.
    inhibitor_ = QDBusUnixFileDescriptor();  // the shutdown need wait no longer
}

// The question only: the logout may still be cancelled, so nothing happens but the answer.
void DesktopSessionClient::QueryEndSession(quint32) {
    qCDebug(SessionLog) << "heard GNOME's QueryEndSession: answered, nothing changes";
    RespondToGnome();
}

void DesktopSessionClient::EndSession(quint32) {
    qCDebug(SessionLog) << "heard GNOME's EndSession: ending, answered once done";
    // Set before the unloading starts, so that Finish finds it however soon it runs.
    endSessionAnswerOwed_ = true;  // answered once the program has done what it does at the end
    UnloadAllAndEnd();
}

// Needs no undoing, because QueryEndSession changed no state.
void DesktopSessionClient::CancelEndSession() { qCDebug(SessionLog) << "heard GNOME's CancelEndSession"; }

// Leaves endSessionAnswerOwed_ alone, as this signal expects no EndSessionResponse.
void DesktopSessionClient::Stop() {
    qCDebug(SessionLog) << "heard GNOME's Stop: ending";
    UnloadAllAndEnd();
}

void DesktopSessionClient::PrepareForShutdown(bool starting) {
    qCDebug(SessionLog) << (starting ? "heard logind's PrepareForShutdown(true): ending"
                                     : "heard logind's PrepareForShutdown(false)");
    // The signal also comes with false, when a shutdown is no longer pending; the program then
    // runs on.
    if (starting) UnloadAllAndEnd();
}

void JoinDesktopSession() {
    auto* client = new DesktopSessionClient;
    // The application owns the client from here on, so it must exist before this function is
    // called.
    client->setParent(QCoreApplication::instance());
    // Both calls are made, each into its own variable: joining them with || would skip logind
    // whenever GNOME accepts, and the two cover different endings.
    const bool gnome = client->RegisterWithGnome();
    const bool logind = client->InhibitShutdown();
    if (!gnome && !logind) {
        // Deleting the client also ends any signal connection it had made before a later step
        // failed.
        delete client;
        return;
    }
    // Captures a bare pointer, so the end actions have to run while the application, the client's
    // owner, is still alive.
    AtEnd([client] { client->Finish(); });
}

}  // namespace qtforms
