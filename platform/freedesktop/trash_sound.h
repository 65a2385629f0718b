#pragma once
// The desktop's "trash-empty" event sound, through libcanberra (the sound theme and server the
// desktop uses).

namespace freedesktop {

// Plays the sound on a thread of its own and returns at once; without a sound server or theme nothing is heard.
void PlayTrashEmptiedSound();

// Plays the sound and waits until it has finished or maxSeconds have passed; returns libcanberra's result
// (0 when it played to the end or was still playing at the limit, a negative CA_ERROR_* otherwise,
// CA_ERROR_NOTAVAILABLE when libcanberra cannot be loaded). Loads libcanberra on its first call.
int PlayTrashEmptiedSoundAndWait(double maxSeconds);

}  // namespace freedesktop
