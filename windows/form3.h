#pragma once
// The options dialog's layout and id, and its options: each check box shows one preference and stores
// it the moment the box changes.
#include <cstdlib>
#include <string_view>

#include "platform/forms.h"
#include "preferences/preferences.h"

namespace Form3 {

extern forms::FormId form;

const forms::FormLayout& Layout();

// One option: its check box, the preference the box shows and stores, and the box's caption.
struct Option {
    std::string_view box;
    std::string_view key;
    std::string_view caption;
};

// The options, in the order the dialog fills their boxes. Adding one is a row here and its box's place in Layout().
inline constexpr Option kOptions[] = {
    {"Check1", preferences::kAuto, "Empty Recycle Bin automagically at Shutdown"},
    {"Check2", preferences::kKibbo, "Don't show Kibbo when emptying the Recycle Bin"},
    {"Check3", preferences::kSplash, "Don't show splash screen at startup"},
    {"Check5", preferences::kTray, "Hide system tray icon"},
};

// The option of that box; a box that is no option's does not compile.
consteval const Option& OptionOf(std::string_view box) {
    for (const Option& option : kOptions)
        if (option.box == box) return option;
    std::abort();  // not a constant expression: the compiler stops here
}

}  // namespace Form3
