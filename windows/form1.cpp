/*
 * Describes the splash window as data: a label, the splash picture and a small picture box tied to
 * the tray icon. The first call to Layout() builds the table, and later calls return the same
 * object, so a reference to it stays good. Positions and sizes are in twips.
 */
#include "windows/form1.h"

#include "windows/control_layout.h"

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

        // At 15 twips per pixel the 286 by 186 splash picture needs exactly 4290 by 2790, so a
        // resized picture needs new numbers here. Margins of 195 on both sides fill the client
        // width of 4680.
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

}  // namespace Form1
