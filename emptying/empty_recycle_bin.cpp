#include "emptying/empty_recycle_bin.h"

#include "platform/shell.h"
#include "preferences/preferences.h"
#include "windows/form2.h"

namespace Module1 {

void EmptyRecycleBin() {
    if (preferences::ReadNumber(preferences::kKibbo) == 0) {
        forms::SetCaption(forms::Control(Form2::form, "Label1"), "Purgo is emptying the Recycle Bin");
        forms::Show(Form2::form);
        // The program pumps no events while the shell works: what is drawn now is what shows.
        forms::Repaint(Form2::form);
    }
    // No confirmation; the shell's own progress window and sound stay on.
    shell::SHEmptyRecycleBinA(0, nullptr, shell::SHERB_NOCONFIRMATION);
}

}  // namespace Module1
