#pragma once
// What the window manager may show and do with a window, beyond Qt's window flags.
class QWidget;

namespace qtforms {

// Asks the window manager for a title and border only (no system menu, no buttons) and, unless movable, for no moving;
// does nothing off X11.
void RequestTitleOnlyFrame(QWidget* window, bool movable);

}  // namespace qtforms
