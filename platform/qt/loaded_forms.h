#pragma once
// The windows loaded so far, in load order; the run time unloads them in that order at session end.
#include <vector>

namespace qtforms {

class FormWindow;

const std::vector<FormWindow*>& LoadedForms();

}  // namespace qtforms
