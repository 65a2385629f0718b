/*
 * Decides, before any QApplication exists, whether the process should go on to start Qt.
 * BeforeToolkit looks through the arguments for an informational option, then for a named
 * platform, and asks MissingDisplay last, which judges from environment variables alone. An empty
 * result means carry on; a number is the exit status that forms::Run returns at once.
 */
#include "platform/qt/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "purgo/build_config.h"

namespace qtforms {
namespace {

// A variable set to nothing counts as unset, so "DISPLAY=" does not pass for a display.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::optional<std::string> MissingDisplay() {
    // QT_QPA_PLATFORM may list several platforms to try in turn ("wayland;xcb"); unset, Qt takes the session's
    // own, X11 or Wayland.
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    std::string_view platforms = chosen != nullptr && chosen[0] != '\0' ? chosen : "xcb;wayland";
    bool needsX11 = false, needsWayland = false;
    // Traced: "wayland-egl;xcb:opt" sets needsWayland, then needsX11 once ":opt" is cut off; after
    // that, either display variable is enough.
    while (!platforms.empty()) {
        const auto end = platforms.find(';');
        std::string_view platform = platforms.substr(0, end);
        platform = platform.substr(0, platform.find(':'));  // options follow a colon
        if (platform == "xcb") {
            needsX11 = true;
        } else if (platform.substr(0, 7) == "wayland") {
            needsWayland = true;
        } else if (!platform.empty()) {
            // One such entry settles the whole list, whatever stands before or after it.
            return std::nullopt;  // offscreen, vnc, eglfs...: no session variable to check
        }
        // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
        // for ever on the last entry.
        if (end == std::string_view::npos) break;
        platforms.remove_prefix(end + 1);
    }
    if ((needsX11 && IsSet("DISPLAY")) || (needsWayland && IsSet("WAYLAND_DISPLAY"))) return std::nullopt;
    const char* missing = needsX11 && needsWayland ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                          : needsWayland           ? "WAYLAND_DISPLAY is not set"
                                                   : "DISPLAY is not set";
    return std::string("Purgo needs a graphical session (a desktop's X11 or Wayland display): ") + missing;
}

std::optional<int> BeforeToolkit(int argc, char** argv) {
    // Runs to the end before the platform options and the display are looked at, so "--version"
    // also answers on a text console.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("purgo %s\n", PURGO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(
                "Usage: purgo [--empty-trash]\n"
                "       purgo [--version | --help]\n"
                "Puts an icon in the notification area: a click empties every Trash can of the user, a right\n"
                "click opens the options. Started again while it runs, it opens the options only.\n"
                "  --empty-trash  empty the Trash as a click on the icon does (the running copy does it)\n"
                "  --version      print the version and end\n"
                "  --help         print this and end\n"
                "See purgo(1).\n");
            return 0;
        }
    }
    // A platform (or display) named on the command line is Qt's to try.
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-platform", "--platform", "-display", "--display"})
            if (std::strcmp(argv[i], option) == 0) return std::nullopt;
    if (const auto missing = MissingDisplay()) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    return std::nullopt;
}

}  // namespace qtforms
