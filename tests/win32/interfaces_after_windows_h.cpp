// Compiled only, in the Windows build: the two interfaces compile after the system's headers, and the
// system's macros of the same names are back after them, with their own values (a name that were not
// a macro again would not be found at global scope).
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/system_named_constants.h"

#define PURGO_KEEP_SYSTEMS(space, name) constexpr auto systems_##name = (name);
PURGO_SYSTEM_NAMED_CONSTANTS(PURGO_KEEP_SYSTEMS)
#undef PURGO_KEEP_SYSTEMS

#include "platform/forms.h"
#include "platform/shell.h"

#define PURGO_SYSTEMS_AGAIN(space, name) \
    static_assert((name) == systems_##name, #name " is not the system's macro after the " #space " interface");
PURGO_SYSTEM_NAMED_CONSTANTS(PURGO_SYSTEMS_AGAIN)
#undef PURGO_SYSTEMS_AGAIN
