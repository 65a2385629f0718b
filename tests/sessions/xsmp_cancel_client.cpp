// A session client that cancels every shutdown it is asked about, as a program with unsaved work whose user
// chooses Cancel: at a logout's question it asks to interact, then answers with a cancel. Prints "joined" once
// registered and "cancelled" each time it has cancelled; ends at Die or when its standard input closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_done = false;

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void Interact(SmcConn connection, SmPointer) {
    SmcInteractDone(connection, True);  // the cancel
    SmcSaveYourselfDone(connection, True);
    Say("cancelled");
}

void SaveYourself(SmcConn connection, SmPointer, int, Bool shutdown, int interactStyle, Bool) {
    if (shutdown && interactStyle != SmInteractStyleNone &&
        SmcInteractRequest(connection, SmDialogNormal, Interact, nullptr))
        return;
    SmcSaveYourselfDone(connection, True);
}

void Die(SmcConn, SmPointer) { g_done = true; }
void SaveComplete(SmcConn, SmPointer) {}
void ShutdownCancelled(SmcConn, SmPointer) {}

}  // namespace

int main() {
    IceSetIOErrorHandler([](IceConn) { g_done = true; });
    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = SaveYourself;
    callbacks.die.callback = Die;
    callbacks.save_complete.callback = SaveComplete;
    callbacks.shutdown_cancelled.callback = ShutdownCancelled;
    char* clientId = nullptr;
    char error[256] = "";
    SmcConn connection = SmcOpenConnection(
        nullptr, nullptr, SmProtoMajor, SmProtoMinor,
        SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask, &callbacks,
        nullptr, &clientId, sizeof error, error);
    if (connection == nullptr) {
        std::fprintf(stderr, "xsmp_cancel_client: %s\n", error);
        return 1;
    }
    std::free(clientId);
    // A restart style that asks the session manager never to start it again.
    char restartName[] = SmRestartStyleHint, cardType[] = SmCARD8;
    char never = SmRestartNever;
    SmPropValue value{1, &never};
    SmProp restart{restartName, cardType, 1, &value};
    char programName[] = SmProgram, arrayType[] = SmARRAY8, program[] = "xsmp_cancel_client";
    SmPropValue programValue{sizeof program - 1, program};
    SmProp programProp{programName, arrayType, 1, &programValue};
    char userName[] = SmUserID, user[] = "tests";
    SmPropValue userValue{sizeof user - 1, user};
    SmProp userProp{userName, arrayType, 1, &userValue};
    SmProp* props[] = {&restart, &programProp, &userProp};
    SmcSetProperties(connection, 3, props);
    Say("joined");
    IceConn ice = SmcGetIceConnection(connection);
    while (!g_done) {
        pollfd fds[2] = {{IceConnectionNumber(ice), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
        if (fds[0].revents != 0 && IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) break;
    }
    if (!g_done) SmcCloseConnection(connection, 0, nullptr);
    return 0;
}
