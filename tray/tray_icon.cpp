#include "tray/tray_icon.h"

#include "platform/shell.h"
#include "tray/notify_record.h"

namespace Module1 {
std::int16_t TrayIconShown = 0;
}

namespace tray {
namespace {

void SendAdd(forms::ControlId pictureBox) {
    const auto data = ToShellRecord(AddRecord(forms::WindowHandle(pictureBox), forms::PictureHandle(pictureBox)));
    shell::Shell_NotifyIconA(shell::NIM_ADD, &data);
}

}  // namespace

void ShowIcon(forms::ControlId pictureBox) {
    if (Module1::TrayIconShown) return;
    SendAdd(pictureBox);
    Module1::TrayIconShown = -1;  // whatever the shell answered
}

void HideIcon(forms::ControlId pictureBox) {
    if (!Module1::TrayIconShown) return;
    const auto data = ToShellRecord(DeleteRecord(forms::WindowHandle(pictureBox)));
    shell::Shell_NotifyIconA(shell::NIM_DELETE, &data);
    Module1::TrayIconShown = 0;
}

void RestoreIcon(forms::ControlId pictureBox) {
    // A new taskbar knows no icons: without this the program would lose its only visible control.
    if (Module1::TrayIconShown) SendAdd(pictureBox);
}

}  // namespace tray
