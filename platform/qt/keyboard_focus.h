#pragma once
// Showing a window so that keys typed from the moment it is on screen reach it.
class QWidget;

namespace qtforms {

// Shows the window; on an X display without a window manager it gets the keyboard focus right behind its map request
// (with a manager, the manager gives the focus). Off X11 or on any X error it is just shown.
void ShowWithKeyboardFocus(QWidget* window);

}  // namespace qtforms
