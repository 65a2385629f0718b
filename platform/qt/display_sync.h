#pragma once
// Waits until the display server has carried out every drawing request sent so far.

namespace qtforms {

// Flushes the connection to the display and waits for its answer; does nothing where the display cannot be asked.
void SyncWithDisplay();

}  // namespace qtforms
