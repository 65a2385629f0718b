#include "app/module1.h"
#include "platform/shell.h"
#include "tray/notify_record.h"
#include "windows/form1.h"

namespace Module1 {
std::int16_t TrayIconShown = 0;
}

namespace Form1 {
namespace {

std::uint32_t IconOwner() { return forms::WindowHandle(forms::Control(form, "Picture1")); }

void SendAdd() {
    const auto picture = forms::Control(form, "Picture1");
    const auto data = tray::ToShellRecord(tray::AddRecord(forms::WindowHandle(picture), forms::PictureHandle(picture)));
    shell::Shell_NotifyIconA(shell::NIM_ADD, &data);
}

}  // namespace

void TrayIconShow() {
    if (Module1::TrayIconShown) return;
    SendAdd();
    Module1::TrayIconShown = -1;  // whatever the shell answered
}

void TrayIconHide() {
    if (!Module1::TrayIconShown) return;
    const auto data = tray::ToShellRecord(tray::DeleteRecord(IconOwner()));
    shell::Shell_NotifyIconA(shell::NIM_DELETE, &data);
    Module1::TrayIconShown = 0;
}

void TrayIconRestore() {
    // A new taskbar knows no icons: without this the program would lose its only visible control.
    if (Module1::TrayIconShown) SendAdd();
}

}  // namespace Form1
