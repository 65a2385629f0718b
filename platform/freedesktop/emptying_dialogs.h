#pragma once
// The shell's own windows around emptying the Trash: the question before, the progress window
// during and the message after. None has an owner among the program's windows. Needs a QApplication.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/freedesktop/trash/trash_engine.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace freedesktop {

class ShellBusyScope;

// Object names, so that tests (and accessibility tools) can find the windows.
inline constexpr char kConfirmBoxName[] = "EmptyTrashQuestion";
inline constexpr char kProgressWindowName[] = "EmptyingTrashProgress";
inline constexpr char kFailureBoxName[] = "EmptyTrashFailures";

// Asks the question of text (Yes / No, No being the default); returns true only for Yes. Input reaches the box
// through busy; a request to end the program answers No.
bool AskToEmpty(const std::string& text, ShellBusyScope& busy);

// Tells the user text (a warning with an OK button) and returns when it is dismissed, or at once when the
// program has been asked to end (nobody may be there to read it).
void TellFailures(const std::string& text, ShellBusyScope& busy);

// "Emptying the Trash…", the count and a bar; titled, with no close button. It takes the keyboard when it comes up,
// with the focus on Cancel: Space presses it, and Esc or a close request from the desktop count as Cancel.
class EmptyingProgressWindow : public QWidget {
public:
    EmptyingProgressWindow();
    // Shows the window centred on its screen, raised and active; its pixels follow from the event loop.
    void ShowCentred();
    // Shows the count and the bar for progress, or a moving bar before anything is counted.
    void ShowProgress(std::optional<trash::Progress> progress);
    // Draws the window now and waits until the display has it; does nothing before the window is on the screen.
    void PaintNow();
    // Calls cancel (once) when the user presses Cancel; the button is then disabled and the count gives way to
    // "Cancelling…" until the window goes.
    void OnCancel(std::function<void()> cancel);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool cancelling_ = false;
    QLabel* heading_;  // made first: a screen reader reads the window's objects in the order they were made
    QLabel* count_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace freedesktop
