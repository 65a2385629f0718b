#pragma once
// The windows and controls of the run time (forms_api.cpp), as the rest of the back end sees them.
#include <vector>

class QWidget;

namespace qtforms {

class FormWindow;

// The windows loaded so far, in load order; the run time unloads them in that order at session end.
const std::vector<FormWindow*>& LoadedForms();

// Makes the controls of a window inside its new top-level widget, with the state the program gave them.
void BuildControls(FormWindow& form, QWidget* top);

}  // namespace qtforms
