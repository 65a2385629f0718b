#pragma once
// The options dialog: four check boxes that store their preference the moment they
// change, a link to the web page, and the DONE / Save Settings / Unload buttons.
#include "platform/forms.h"

namespace Form3 {

extern forms::FormId form;

const forms::FormLayout& Layout();
// Loads the dialog with its handlers; Form_Initialize fills the boxes (and so writes back non-zero values).
void Load();

void Form_Initialize();
void Check1_Click();
void Check2_Click();
void Check3_Click();
void Check5_Click();
void Command1_Click();
void Command2_Click();
void Command3_Click();
void Label1_Click();

}  // namespace Form3
