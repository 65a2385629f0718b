#pragma once
// The notice window shown while the bin is emptied. It has no handlers of its own.
#include "platform/forms.h"

namespace Form2 {

extern forms::FormId form;

const forms::FormLayout& Layout();
void Load();

}  // namespace Form2
