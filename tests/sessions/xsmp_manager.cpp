// A session manager for the tests, speaking X session management (XSMP) to its clients and taking its
// orders on standard input, one a line:
//   logout   asks every client to save for a shutdown (the cancellable question of a logout)
//   cancel   tells every client the shutdown was cancelled
//   die      tells every client to end
// and reporting on standard output, one a line: "SESSION_MANAGER=<address>" once it listens,
// "registered" for each client that registers, "saved" once every client answered the question,
// "gone" for each client that closed its connection. Ends when its standard input closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool asked = false;
};

volatile std::sig_atomic_t g_stop = 0;  // asked to end (the test's clean-up): the sockets go with it
std::vector<Client> g_clients;
std::vector<IceConn> g_connections;  // every accepted ICE connection, registered or not

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Client* Find(SmsConn sms) {
    for (Client& c : g_clients)
        if (c.sms == sms) return &c;
    return nullptr;
}

void CheckAllSaved() {
    const bool any = std::any_of(g_clients.begin(), g_clients.end(), [](const Client& c) { return c.asked; });
    if (!any) Say("saved");
}

Status RegisterClient(SmsConn sms, SmPointer, char* previousId) {
    char* id = SmsGenerateClientID(sms);
    const Status ok = SmsRegisterClientReply(sms, id != nullptr ? id : previousId);
    std::free(id);
    if (previousId != nullptr) std::free(previousId);
    Say("registered");
    return ok;
}

void InteractRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
void InteractDone(SmsConn, SmPointer, Bool) {}
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void SaveYourselfDone(SmsConn sms, SmPointer, Bool) {
    if (Client* c = Find(sms); c != nullptr && c->asked) {
        c->asked = false;
        CheckAllSaved();
    }
}

void CloseConnection(SmsConn sms, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    Client* c = Find(sms);
    if (c == nullptr) return;
    IceConn ice = c->ice;
    g_clients.erase(g_clients.begin() + (c - g_clients.data()));
    g_connections.erase(std::remove(g_connections.begin(), g_connections.end(), ice), g_connections.end());
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    SmsCleanUp(sms);
    Say("gone");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
    std::free(props);
}
void DeleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}
void GetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status NewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    g_clients.push_back(Client{sms, SmsGetIceConnection(sms), false});
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

// Every local client is let in: the sockets live in this test's own scratch folder.
Bool AnyHost(char*) { return True; }

void Order(const std::string& order) {
    if (order == "logout") {
        for (Client& c : g_clients) {
            c.asked = true;
            SmsSaveYourself(c.sms, SmSaveBoth, True, SmInteractStyleAny, False);
        }
        CheckAllSaved();
    } else if (order == "cancel") {
        for (Client& c : g_clients) SmsShutdownCancelled(c.sms);
    } else if (order == "die") {
        for (Client& c : g_clients) SmsDie(c.sms);
    }
    for (Client& c : g_clients) IceFlush(c.ice);
}

}  // namespace

int main() {
    // A client that ends without closing its connection is reported as "gone", not the end of the manager.
    IceSetIOErrorHandler([](IceConn) {});
    struct sigaction stop {};
    stop.sa_handler = [](int) { g_stop = 1; };
    ::sigaction(SIGTERM, &stop, nullptr);  // without SA_RESTART: the wait returns and the loop ends
    char error[256] = "";
    if (!SmsInitialize("purgo-tests", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "xsmp_manager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "xsmp_manager: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) IceSetHostBasedAuthProc(listeners[i], AnyHost);
    char* address = IceComposeNetworkIdList(count, listeners);
    std::printf("SESSION_MANAGER=%s\n", address);
    std::fflush(stdout);
    std::free(address);

    std::string pending;
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i) fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn ice : g_connections) fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (g_stop != 0) break;
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents != 0) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                Order(pending.substr(0, end));
        }
        for (int i = 0; i < count; ++i) {
            if (fds[static_cast<std::size_t>(i) + 1].revents == 0) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(listeners[i], &status);
            if (ice == nullptr) continue;
            IceConnectStatus state;
            while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) break;
            if (state == IceConnectAccepted)
                g_connections.push_back(ice);
            else
                IceCloseConnection(ice);
        }
        const std::vector<IceConn> open = g_connections;
        for (std::size_t k = 0; k < open.size(); ++k) {
            if (fds[1 + static_cast<std::size_t>(count) + k].revents == 0) continue;
            if (std::find(g_connections.begin(), g_connections.end(), open[k]) == g_connections.end()) continue;
            if (IceProcessMessages(open[k], nullptr, nullptr) == IceProcessMessagesIOError) {
                g_connections.erase(std::remove(g_connections.begin(), g_connections.end(), open[k]),
                                    g_connections.end());
                for (std::size_t c = 0; c < g_clients.size(); ++c)
                    if (g_clients[c].ice == open[k]) {
                        SmsCleanUp(g_clients[c].sms);
                        g_clients.erase(g_clients.begin() + static_cast<std::ptrdiff_t>(c));
                        Say("gone");
                        break;
                    }
                IceSetShutdownNegotiation(open[k], False);
                IceCloseConnection(open[k]);
            }
        }
    }
    IceFreeListenObjs(count, listeners);  // removes the listening sockets
    return 0;
}
