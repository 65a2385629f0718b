#include "windows/form1.h"

#include <string>

#include "app/build_config.h"
#include "app/module1.h"
#include "platform/shell.h"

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

        ControlLayout label;  // drawn on the window itself, under both picture boxes
        label.kind = ControlKind::Label;
        label.name = "Label1";
        label.left = 120; label.top = 2880; label.width = 4485; label.height = 225;
        label.caption = "Label1";
        label.alignment = Alignment::Center;
        label.font = Font{"Times New Roman", 9.0f, 400};
        label.foreColor = Color::System(COLOR_ACTIVECAPTION);
        label.backColor = Color::System(COLOR_WINDOW);
        label.tabIndex = 2;

        ControlLayout splash;
        splash.kind = ControlKind::PictureBox;
        splash.name = "Picture2";
        splash.left = 195; splash.top = 120; splash.width = 4290; splash.height = 2790;
        splash.picture = Picture::SplashPicture;
        splash.autoSize = true;
        splash.tabIndex = 1;

        ControlLayout icon;  // owner of the tray icon and source of its image
        icon.kind = ControlKind::PictureBox;
        icon.name = "Picture1";
        icon.left = 360; icon.top = 360; icon.width = 615; icon.height = 615;
        icon.picture = Picture::ProgramIcon;
        icon.backColor = Color::System(COLOR_WINDOW);
        icon.foreColor = Color::System(COLOR_WINDOWTEXT);
        icon.tabIndex = 0;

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

void Form_Initialize() {
    forms::SetCaption(forms::Control(form, "Label1"),
                      "Build " + std::to_string(forms::Revision()) + " GA (3/01)");
}

void Picture2_Click() {
    forms::Hide(form);
    Module1::OpenDocument(PURGO_HOME_PAGE);
}

}  // namespace Form1
