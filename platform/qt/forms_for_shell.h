#pragma once
// What the freedesktop shell may use of the Qt forms run time, and nothing more: the handles that
// forms::WindowHandle and forms::PictureHandle give out, the display, the end of the process, and how
// to tell the run time's own events apart. User-interface thread only.
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>

class QEvent;
class QWidget;

namespace qtforms {

// Queues a window message for the picture box behind hwnd, handled later from the event loop; false (nothing queued)
// for any other value.
bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
// Returns whether hwnd is a handle given out by forms::WindowHandle.
bool IsWindowHandle(std::uint32_t hwnd);
// Returns the icon behind a handle given out by forms::PictureHandle; a null icon for any other value.
QIcon IconForHandle(std::uint32_t handle);
// Returns the caption of the window whose picture box hwnd is; empty for any other value.
QString WindowCaption(std::uint32_t hwnd);

// Shows a window of the shell's own so that keys typed from the moment it is on screen reach it (keyboard_focus.h).
void ShowWithKeyboardFocus(QWidget* window);

// Flushes the connection to the display and waits until it has carried out every request sent so far; does nothing
// where the display cannot be asked.
void SyncWithDisplay();

// Registers an action run by End and by the run-time error just before the process ends; actions run once, in order.
void AtEnd(std::function<void()> action);
// True once the program has been asked to end (SIGTERM, SIGHUP, the session manager), even while the request
// itself still waits to be handled: from then on nothing should wait for a person.
bool EndRequested();

// Registers how to wait, without processing events, for the shell's work under way (an emptying) to finish; the loss of
// the display runs it before the program's end, so that work is not cut short. Replaces any earlier one.
void SetShellWorkWait(std::function<void()> wait);

// True once the connection to the display has broken (the session has ended by taking it away): from then on
// nothing may make, show or draw a window, nor process events.
bool DisplayLost();

// Whether event is a window message queued by PostWindowMessage (a tray icon's callback on its way to the program).
bool IsWindowMessage(const QEvent& event);
// Whether event is one of the run time's own deferred window notices (a window's activation, which runs the
// program's activate handler, and the first show of its widgets). Such a notice carries nothing but its type:
// posting QEvent(event.type()) to the same receiver later has the same effect.
bool IsWindowNotice(const QEvent& event);

}  // namespace qtforms
