#pragma once
// The program's main job.

namespace Module1 {

// Shows the notice window unless the preference says not to, then empties the bin.
void EmptyRecycleBin();

}  // namespace Module1
