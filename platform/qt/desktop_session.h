#pragma once
// The session services a freedesktop desktop offers on D-Bus besides X session management: GNOME's session
// manager (the only one a GNOME session, Wayland too, speaks) and logind's announcement of a shutdown.
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace qtforms {

// Registers with org.gnome.SessionManager where it runs on the session bus, and holds a logind delay inhibitor for
// shutdown where logind runs on the system bus; either one's end of the session then unloads every window and ends
// the program. Without them (or when a call fails) it does nothing and the other ways of ending stay.
void JoinDesktopSession();

// What JoinDesktopSession listens with; its slots are the services' signals.
class DesktopSessionClient : public QObject {
    Q_OBJECT
public:
    // Registers as a client of GNOME's session manager; false when it is not there or refuses.
    bool RegisterWithGnome();
    // Takes logind's delay inhibitor for shutdown; false when logind is not there or refuses.
    bool InhibitShutdown();
    // Answers GNOME's EndSession (once it came) and lets go of the inhibitor; called as the program ends.
    void Finish();

public Q_SLOTS:
    void QueryEndSession(quint32 flags);
    void EndSession(quint32 flags);
    void CancelEndSession();
    void Stop();
    void PrepareForShutdown(bool starting);

private:
    void RespondToGnome();
    QString gnomeClientPath_;
    bool endSessionAnswerOwed_ = false;
    QDBusUnixFileDescriptor inhibitor_;
};

}  // namespace qtforms
