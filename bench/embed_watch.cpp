// Reports the moment a tray icon window is embedded into the tray host: the host reparents the icon's
// window from the root into one of its own, which the root announces as ReparentNotify. Waiting on
// events costs no CPU, so the watcher does not slow down the program it times.
//
// Usage: purgo_bench_embed_watch HOST_WINDOW TIMEOUT_SECONDS
//   Prints "ready" once it listens, then "embedded ICON_WINDOW SECONDS" (CLOCK_MONOTONIC) for the first
//   window reparented under HOST_WINDOW (a top-level window id, decimal or 0x hex) and exits 0;
//   exits 1 on timeout, 2 when the display cannot be opened.

#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// True when window is host or lies below it.
bool IsWithin(Display* display, Window window, Window host) {
    while (window != 0) {
        if (window == host) return true;
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        if (parent == root) return false;
        window = parent;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: purgo_bench_embed_watch HOST_WINDOW TIMEOUT_SECONDS\n");
        return 2;
    }
    const Window host = std::strtoul(argv[1], nullptr, 0);
    const double deadline = Now() + std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "purgo_bench_embed_watch: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (Now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ReparentNotify) continue;
            const double at = Now();
            if (IsWithin(display, event.xreparent.parent, host)) {
                std::printf("embedded 0x%lx %.6f\n", event.xreparent.window, at);
                XCloseDisplay(display);
                return 0;
            }
        }
        poll(&connection, 1, 20);
    }
    XCloseDisplay(display);
    return 1;
}
