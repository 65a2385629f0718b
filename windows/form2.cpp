/*
 * Describes the notice window as data: a message label beside a picture of Kibbo, under an
 * hourglass pointer. Layout() builds the table on its first call and then returns that same
 * object. The tray's left-press handler hides the window through the id once emptying returns.
 */
#include "windows/form2.h"

#include "windows/control_layout.h"

namespace Form2 {

forms::FormId form = 0;

const forms::FormLayout& Layout() {
    using namespace forms;
    static const FormLayout layout = [] {
        FormLayout f;
        f.name = "Form2";
        f.caption = "Purgo";
        f.clientWidth = 4905;
        f.clientHeight = 2130;
        f.backColor = Color::Rgb(255, 255, 255);
        f.font = Font{"MS Sans Serif", 8.25f, 700};
        f.pointer = Pointer::Hourglass;

        // Drawn on the window itself, so the picture box covers its left strip.
        ControlLayout label =
            windows::MakeControl(ControlKind::Label, "Label1", "", 1320, 960, 3495, 1095, 1, "Label1");
        label.alignment = Alignment::Center;
        label.font = Font{"Tahoma", 8.25f, 700};
        label.foreColor = Color::System(COLOR_BTNTEXT);
        label.transparent = true;

        // At 15 twips per pixel this is 92 by 140, the corner of the 472 by 142 picture that holds
        // the figure. The box ends at 1380, covering the label's first 60 twips.
        ControlLayout kibbo = windows::MakeControl(ControlKind::PictureBox, "Picture1", "", 0, 0, 1380, 2100, 0);
        kibbo.picture = Picture::KibboPicture;
        kibbo.backColor = Color::System(COLOR_BTNFACE);
        kibbo.toolTip = "What are you lookin' at?";

        f.controls = {label, kibbo};
        return f;
    }();
    return layout;
}

}  // namespace Form2
