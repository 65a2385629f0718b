#include "windows/form1.h"

#include <string>

#include "app/form1_lifecycle.h"
#include "platform/shell.h"
#include "purgo/build_config.h"
#include "tray/dispatch.h"
#include "tray/tray_icon.h"
#include "windows/control_layout.h"
#include "windows/open_document.h"

namespace Form1 {

forms::FormId form = 0;

const forms::FormLayout& Layout() {
    using namespace forms;
    static const FormLayout layout = [] {
        FormLayout f;
        f.name = "Form1";
        f.caption = "Purgo";
        f.clientWidth = 4680;
        f.clientHeight = 3270;
        f.backColor = Color::System(COLOR_WINDOW);
        f.font = Font{"MS Sans Serif", 8.25f, 400};
        f.icon = Picture::ProgramIcon;
        f.movable = false;

        // Drawn on the window itself, under both picture boxes.
        ControlLayout label = windows::MakeControl(ControlKind::Label, "Label1", "", 120, 2880, 4485, 225, 2, "Label1");
        label.alignment = Alignment::Center;
        label.font = Font{"Times New Roman", 9.0f, 400};
        label.foreColor = Color::System(COLOR_ACTIVECAPTION);
        label.backColor = Color::System(COLOR_WINDOW);

        ControlLayout splash = windows::MakeControl(ControlKind::PictureBox, "Picture2", "", 195, 120, 4290, 2790, 1);
        splash.picture = Picture::SplashPicture;
        splash.autoSize = true;

        // Owner of the tray icon and source of its image.
        ControlLayout icon = windows::MakeControl(ControlKind::PictureBox, "Picture1", "", 360, 360, 615, 615, 0);
        icon.picture = Picture::ProgramIcon;
        icon.backColor = Color::System(COLOR_WINDOW);
        icon.foreColor = Color::System(COLOR_WINDOWTEXT);

        f.controls = {label, splash, icon};
        return f;
    }();
    return layout;
}

void Load() {
    forms::FormHandlers handlers;
    handlers.initialize = Form_Initialize;
    handlers.activate = Form_Activate;
    handlers.unload = Form_Unload;
    handlers.click["Picture2"] = Picture2_Click;
    handlers.mouseMove["Picture1"] = Picture1_MouseMove;
    forms::Load(Layout(), std::move(handlers), form);
    shell::SetTaskbarCreatedHandler(TrayIconRestore);
}

// Picture1 owns the tray icon.
void TrayIconShow() { tray::ShowIcon(forms::Control(form, "Picture1")); }
void TrayIconHide() { tray::HideIcon(forms::Control(form, "Picture1")); }
void TrayIconRestore() { tray::RestoreIcon(forms::Control(form, "Picture1")); }

// The label carries the version's revision; " GA (3/01)" is the fixed mark of the release it belongs to
// (general availability, dated 3/01), which a new revision does not change.
void Form_Initialize() {
    forms::SetCaption(forms::Control(form, "Label1"), "Build " + std::to_string(forms::Revision()) + " GA (3/01)");
}

void Picture2_Click() {
    forms::Hide(form);
    Module1::OpenDocument(PURGO_HOME_PAGE);
}

}  // namespace Form1
