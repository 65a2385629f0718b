#include "app/startup.h"

#include <algorithm>

#include "app/form1.h"
#include "app/form2.h"
#include "app/form3.h"
#include "platform/forms.h"
#include "windows/form1.h"
#include "windows/form3.h"

namespace Module1 {

void Main() {
    Form1::Load();
    Form2::Load();
    Form3::Load();
    if (forms::PrevInstance()) {
        // A second start only offers the options, and must not unload the running instance.
        forms::SetEnabled(forms::Control(Form3::form, "Command3"), false);
        forms::Show(Form3::form);
        while (forms::IsVisible(Form3::form)) forms::WaitForEvents(-1);
        forms::End();
    }
    forms::Show(Form1::form);
}

void Pause(float seconds) {
    // Elapsed time on a monotonic clock, so neither midnight nor a clock change disturbs a wait.
    const double start = forms::Clock();
    forms::DoEvents();
    for (;;) {
        const double elapsed = forms::Clock() - start;
        if (elapsed > seconds) return;
        // A reading equal to the end keeps the wait going, so sleep at least a little past it.
        constexpr double kShortestSleep = 0.001;
        forms::WaitForEvents(std::max(seconds - elapsed, kShortestSleep));
    }
}

}  // namespace Module1
