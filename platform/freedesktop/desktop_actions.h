#pragma once
// The desktop entry's actions, reaching the running program: org.freedesktop.Application on the session bus,
// under the name and path of forms_for_shell.h. Its one action, "empty-trash", is what a left press on the icon
// does. Internal to the freedesktop back end; user-interface thread only.
#include <functional>

namespace freedesktop {

// From the first call on, the program takes the application's bus name (when no other process holds it) and
// answers ActivateAction("empty-trash") by running empty, the latest one given; other actions are refused. A
// program started for that action (qtforms::StartupAction) runs it once, from the event loop, at the first call.
void OfferDesktopActions(std::function<void()> empty);

}  // namespace freedesktop
