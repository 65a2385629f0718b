#include "platform/qt/keyboard_focus.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace qtforms {
namespace {

// Whether a window manager runs: it is the client that redirects the root window's map requests.
bool WindowManagerRuns(xcb_connection_t* connection, xcb_window_t window) {
    bool runs = true;  // when unsure, leave the focus to a manager
    if (auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
        if (auto* root = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, tree->root),
                                                         nullptr)) {
            runs = (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
            std::free(root);
        }
        std::free(tree);
    }
    return runs;
}

}  // namespace

void ShowWithKeyboardFocus(QWidget* window) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || window->isVisible()) {
        window->show();
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const bool manager = WindowManagerRuns(connection, id);
    window->show();
    if (manager) return;
    // Qt gives the focus only once it has read back that the window is mapped; keys typed in
    // between would go to whatever window had the focus. Sent right behind the map request,
    // the focus is in the server before anyone can have seen the window and typed.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

}  // namespace qtforms
