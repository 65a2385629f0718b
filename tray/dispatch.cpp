#include "tray/dispatch.h"

#include "emptying/empty_recycle_bin.h"
#include "emptying/form2.h"
#include "tray/callback.h"
#include "windows/form1.h"
#include "windows/form3.h"

namespace Form1 {

void Picture1_MouseMove(std::int16_t& /*Button*/, std::int16_t& /*Shift*/, float& X, float& /*Y*/) {
    X = X / forms::TwipsPerPixelX();
    switch (tray::MouseMessageOf(X)) {
        case shell::WM_LBUTTONDOWN:
            Module1::EmptyRecycleBin();
            forms::Hide(Form2::form);
            break;
        case shell::WM_RBUTTONDOWN:
            forms::Show(Form3::form);
            break;
        default:
            break;  // releases, double clicks, other buttons and real pointer moves mean nothing
    }
}

}  // namespace Form1
