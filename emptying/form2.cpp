/*
 * Describes the notice window as data, a centred label and a picture at its left edge, and has the
 * forms run time create it. Load passes the description on and receives the window's id in form,
 * so it must run before that id is used.
 */
#include "emptying/form2.h"

namespace Form2 {

forms::FormId form = 0;

const forms::FormLayout& Layout() {
    using namespace forms;
    // Built on the first call and kept, so the returned reference stays valid.
    static const FormLayout layout = [] {
        FormLayout f;
        f.name = "Form2";
        f.caption = "Purgo";
        f.clientWidth = 4905;
        f.clientHeight = 2130;
        f.backColor = Color::Rgb(255, 255, 255);
        f.font = Font{"MS Sans Serif", 8.25f, 700};
        f.pointer = Pointer::Hourglass;

        ControlLayout label;  // drawn on the window itself, so the picture box covers its left strip
        label.kind = ControlKind::Label;
        label.name = "Label1";
        label.left = 1320; label.top = 960; label.width = 3495; label.height = 1095;
        label.caption = "Label1";
        label.alignment = Alignment::Center;
        label.font = Font{"Tahoma", 8.25f, 700};
        label.foreColor = Color::System(COLOR_BTNTEXT);
        label.transparent = true;
        label.tabIndex = 1;

        ControlLayout kibbo;
        kibbo.kind = ControlKind::PictureBox;
        kibbo.name = "Picture1";
        // Ends at 1380 twips while the label starts at 1320: they overlap by 60.
        kibbo.left = 0; kibbo.top = 0; kibbo.width = 1380; kibbo.height = 2100;
        kibbo.picture = Picture::KibboPicture;
        kibbo.backColor = Color::System(COLOR_BTNFACE);
        kibbo.toolTip = "What are you lookin' at?";
        kibbo.tabIndex = 0;

        // Later controls lie above earlier ones, so the picture must follow the label.
        f.controls = {label, kibbo};
        return f;
    }();
    return layout;
}

void Load() {
    forms::Load(Layout(), forms::FormHandlers{}, form);
}

}  // namespace Form2
