#pragma once
// The loaded windows of the run time (forms_api.cpp), as the rest of the back end sees them.
#include <vector>

namespace qtforms {

class FormWindow;

// The windows loaded so far, in load order; the run time unloads them in that order at session end.
const std::vector<FormWindow*>& LoadedForms();

}  // namespace qtforms
