#pragma once
// Building the control tables of the program's windows.
#include <string>

#include "platform/forms.h"

namespace windows {

// A control with the fields every control has; the few others are set on the result.
inline forms::ControlLayout MakeControl(forms::ControlKind kind, std::string name, std::string container, int left,
                                        int top, int width, int height, int tabIndex, std::string caption = {}) {
    forms::ControlLayout c;
    c.kind = kind;
    c.name = std::move(name);
    c.container = std::move(container);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.tabIndex = tabIndex;
    c.caption = std::move(caption);
    return c;
}

}  // namespace windows
