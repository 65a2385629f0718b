#pragma once
// While the shell works inside one of its calls (emptying the Trash), the program itself must not
// run: the call returns before any handler of the program sees what happened meanwhile. Internal to
// the freedesktop back end; user-interface thread only.
#include <functional>

class QDialog;
class QWidget;

namespace freedesktop {

// Returns whether a shell call is under way (a ShellBusyScope exists).
bool ShellBusy();

// Runs work now when no shell call is under way; otherwise from the event loop once the call has returned.
void RunWhenShellIdle(std::function<void()> work);

// For its lifetime, with an application object (without one it does nothing):
//  - input (mouse, keys, close requests) to every window except the admitted ones is discarded, as for
//    windows under a modal dialog; clicks on the tray icons are dropped, whichever way the desktop reports them;
//  - the program's activation notices are held back and delivered after;
//  - the application's socket notifiers (termination signals) are held off, so such requests wait for the end;
//    but a termination request closes the boxes shown through Exec, so that the call returns and the request
//    gets handled.
// Paint, expose and timer work goes on. Scopes may nest; the outermost one restores everything.
// Notices the shell itself passes on (a new taskbar) are not recognised here: their senders go through
// RunWhenShellIdle.
class ShellBusyScope {
public:
    ShellBusyScope();
    ~ShellBusyScope();
    ShellBusyScope(const ShellBusyScope&) = delete;
    ShellBusyScope& operator=(const ShellBusyScope&) = delete;

    // Lets input reach window, its children and the windows it owns for as long as the scope lasts.
    void Admit(QWidget* window);

    // Admits box and runs it modally; returns its result. When the program has been asked to end (before or
    // while the box is up), the box closes as its Escape key would close it, without waiting for a person.
    int Exec(QDialog* box);
};

}  // namespace freedesktop
