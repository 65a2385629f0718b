#pragma once
// The program's start and its wait that keeps window events flowing.

namespace Module1 {

// Start-up: loads the three windows, then either shows the splash window (first
// instance) or runs the options dialog alone until it is hidden (second instance).
void Main();
// Waits more than the given seconds of elapsed time while window events go on being handled.
void Pause(float seconds);

}  // namespace Module1
