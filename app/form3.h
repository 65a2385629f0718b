#pragma once
// The options dialog's handlers and its loading: every option's box stores its preference the moment it
// changes; "Hide system tray icon" also takes the icon away or brings it back at once.

namespace Form3 {

// Loads the dialog with its handlers; Form_Initialize fills the boxes (and so writes back non-zero values).
void Load();

void Form_Initialize();
void Check5_Click();
void Command1_Click();
void Command2_Click();
void Command3_Click();
void Label1_Click();

}  // namespace Form3
