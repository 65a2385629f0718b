#pragma once
// The splash window's layout and id. It stays loaded (hidden) for the whole run: its picture box
// Picture1 owns the tray icon, and its unloading ends the program.
#include "platform/forms.h"

namespace Form1 {

extern forms::FormId form;

const forms::FormLayout& Layout();

}  // namespace Form1
