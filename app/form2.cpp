#include "app/form2.h"

#include "windows/form2.h"

namespace Form2 {

void Load() { forms::Load(Layout(), forms::FormHandlers{}, form); }

}  // namespace Form2
