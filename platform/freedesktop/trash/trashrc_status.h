#pragma once
// The state file KDE's file managers keep about the Trash ($XDG_CONFIG_HOME/trashrc): its Places icon and
// "Empty Trash" action read [Status] Empty= rather than looking into the cans.

#include <string>

#include "platform/freedesktop/trash/trash_engine.h"

namespace trash {

// $XDG_CONFIG_HOME/trashrc, or home + "/.config/trashrc"; "" when there is no absolute place for it.
std::string TrashrcPath(const Environment& env);

// Sets [Status] Empty=true in the trashrc at path when that is a regular file of the effective user's, keeping
// every other line as it is; the new text goes to a temporary file beside it that is renamed over it, so a reader
// sees the old file or the new one. false (the file unchanged) when it does not exist, is no regular file, is
// another user's or cannot be rewritten.
bool MarkTrashEmpty(const std::string& path);

}  // namespace trash
