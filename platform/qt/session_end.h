#pragma once
// The end of the user's session: the session manager's Die (which quits the event loop), SIGTERM and SIGHUP.

namespace qtforms {

// Arranges that each of these unloads every loaded window in load order (running unload handlers), then ends the
// program.
void InstallSessionEndHandlers();
// Unloads every loaded window in load order, running their unload handlers; stops if one cancels, else ends the
// program.
void UnloadAllAndEnd();

}  // namespace qtforms
