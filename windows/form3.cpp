#include "windows/form3.h"

#include <stdexcept>
#include <string>

#include "preferences/preferences.h"
#include "windows/control_layout.h"

namespace Form3 {

forms::FormId form = 0;

namespace {

// Adding an option is a row here and its box's place in Layout().
constexpr Option kOptions[] = {
    {"Check1", preferences::kAuto, "Empty Recycle Bin automagically at Shutdown"},
    {"Check2", preferences::kKibbo, "Don't show Kibbo when emptying the Recycle Bin"},
    {"Check3", preferences::kSplash, "Don't show splash screen at startup"},
    {"Check5", preferences::kTray, "Hide system tray icon"},
};

}  // namespace

std::span<const Option> Options() { return kOptions; }

const Option& OptionOf(std::string_view box) {
    for (const Option& option : kOptions)
        if (option.box == box) return option;
    throw std::logic_error("no option has the box " + std::string(box));
}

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
        auto optionBox = [](std::string_view box, const char* container, int left, int top, int tabIndex) {
            ControlLayout c = windows::MakeControl(ControlKind::CheckBox, std::string(box), container, left, top, 4455,
                                                   255, tabIndex, std::string(OptionOf(box).caption));
            c.foreColor = Color::System(COLOR_WINDOWTEXT);
            c.backColor = Color::System(COLOR_WINDOW);
            return c;
        };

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

        ControlLayout done =
            windows::MakeControl(ControlKind::CommandButton, "Command2", "", 1680, 2640, 1500, 500, 0, "&DONE");
        done.isDefault = true;

        // Check2, Check3 and Check5 belong to the window but lie over the frame, drawn above it.
        f.controls = {
            frame,
            optionBox("Check1", "Frame1", 120, 360, 2),
            link,
            optionBox("Check2", "", 225, 840, 3),
            optionBox("Check3", "", 225, 1200, 4),
            optionBox("Check5", "", 225, 1560, 5),
            windows::MakeControl(ControlKind::CommandButton, "Command1", "", 120, 2640, 1500, 500, 6, "&Save Settings"),
            done,
            windows::MakeControl(ControlKind::CommandButton, "Command3", "", 3240, 2640, 1500, 500, 1, "&Unload Purgo"),
        };
        return f;
    }();
    return layout;
}

}  // namespace Form3
