/*
 * Describes the options dialog as data: a frame, a check box per option, a link label and three
 * buttons. Box names and captions come from kOptions through OptionOf, while positions are given
 * by hand in Layout(), so a new option needs an entry in both. The table is built on the first
 * call and shared by later ones.
 */
#include "windows/form3.h"

#include <string>

#include "windows/control_layout.h"

namespace Form3 {

forms::FormId form = 0;

const forms::FormLayout& Layout() {
    using namespace forms;
    static const FormLayout layout = [] {
        FormLayout f;
        f.name = "Form3";
        f.caption = "Purgo";
        f.clientWidth = 4905;
        f.clientHeight = 3195;
        f.backColor = Color::System(COLOR_WINDOW);
        f.font = Font{"Tahoma", 8.25f, 700};

        // An option's box where it lies; its caption comes with the option.
        auto optionBox = [](const Option& option, const char* container, int left, int top, int tabIndex) {
            // Name and caption are copied from the option's views into strings that the layout
            // owns.
            ControlLayout c = windows::MakeControl(ControlKind::CheckBox, std::string(option.box), container, left, top,
                                                   4455, 255, tabIndex, std::string(option.caption));
            c.foreColor = Color::System(COLOR_WINDOWTEXT);
            c.backColor = Color::System(COLOR_WINDOW);
            return c;
        };

        // Controls inside the frame are placed from its corner, the others from the window's.
        // Check1 at (120, 360) thus lands at (225, 480), in line with Check2 at (225, 840) and 360
        // above it; moving the frame means moving Check2, Check3 and Check5 too.
        ControlLayout frame =
            windows::MakeControl(ControlKind::Frame, "Frame1", "", 105, 120, 4695, 2415, 7, "OPTIONS");
        frame.backColor = Color::System(COLOR_WINDOW);
        frame.foreColor = Color::System(COLOR_WINDOWTEXT);

        ControlLayout link = windows::MakeControl(ControlKind::Label, "Label1", "Frame1", 120, 1920, 4455, 255, 8,
                                                  "Click here for free tech support or more info on Purgo");
        link.alignment = Alignment::Center;
        link.font = Font{"Tahoma", 8.25f, 400, false, true};
        link.foreColor = Color::System(COLOR_ACTIVECAPTION);
        link.transparent = true;

        // Tab index 0 puts this button first in the tab order despite its late place in the list.
        // The buttons start at 120, 1680 and 3240, each 1500 wide, leaving gaps of 60.
        ControlLayout done =
            windows::MakeControl(ControlKind::CommandButton, "Command2", "", 1680, 2640, 1500, 500, 0, "&DONE");
        done.isDefault = true;

        // Check2, Check3 and Check5 belong to the window but lie over the frame, drawn above it.
        f.controls = {
            frame,
            optionBox(OptionOf("Check1"), "Frame1", 120, 360, 2),
            link,
            optionBox(OptionOf("Check2"), "", 225, 840, 3),
            optionBox(OptionOf("Check3"), "", 225, 1200, 4),
            optionBox(OptionOf("Check5"), "", 225, 1560, 5),
            windows::MakeControl(ControlKind::CommandButton, "Command1", "", 120, 2640, 1500, 500, 6, "&Save Settings"),
            done,
            windows::MakeControl(ControlKind::CommandButton, "Command3", "", 3240, 2640, 1500, 500, 1, "&Unload Purgo"),
        };
        return f;
    }();
    return layout;
}

}  // namespace Form3
