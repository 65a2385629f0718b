#pragma once
// The options dialog's layout and id, and its options: each check box shows one preference and stores
// it the moment the box changes.
#include <span>
#include <string_view>

#include "platform/forms.h"

namespace Form3 {

extern forms::FormId form;

const forms::FormLayout& Layout();

// One option: its check box, the preference the box shows and stores, and the box's caption.
struct Option {
    std::string_view box;
    std::string_view key;
    std::string_view caption;
};

// The options in the order the dialog fills their boxes.
std::span<const Option> Options();
// The option of that box; a box that is no option's is a fault of the program (std::logic_error).
const Option& OptionOf(std::string_view box);

}  // namespace Form3
