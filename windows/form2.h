#pragma once
// The layout and id of the notice shown while the bin is emptied.
#include "platform/forms.h"

namespace Form2 {

extern forms::FormId form;

const forms::FormLayout& Layout();

}  // namespace Form2
