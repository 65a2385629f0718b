#pragma once
// The notice window's loading. It has no handlers of its own.

namespace Form2 {

void Load();

}  // namespace Form2
