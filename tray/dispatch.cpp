#include "emptying/empty_recycle_bin.h"
#include "emptying/form2.h"
#include "windows/form1.h"
#include "windows/form3.h"

namespace Form1 {
namespace {
// The shell's mouse message arrives as the X position, in twips, of a mouse move.
constexpr float kLeftButtonDown = 513.0f;   // 0x0201
constexpr float kRightButtonDown = 516.0f;  // 0x0204
}  // namespace

void Picture1_MouseMove(std::int16_t& /*Button*/, std::int16_t& /*Shift*/, float& X, float& /*Y*/) {
    X = X / forms::TwipsPerPixelX();
    if (X == kLeftButtonDown) {
        Module1::EmptyRecycleBin();
        forms::Hide(Form2::form);
    } else if (X == kRightButtonDown) {
        forms::Show(Form3::form);
    }
}

}  // namespace Form1
