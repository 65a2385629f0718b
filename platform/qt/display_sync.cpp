#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/qt/forms_for_shell.h"

namespace qtforms {

void SyncWithDisplay() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    // A round trip: the server answers only after it has handled everything sent before.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace qtforms
