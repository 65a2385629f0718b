// Compile-time only: the interfaces' constants that carry the system's names have the system's values.
#include "platform/forms.h"
#include "platform/shell.h"
#include "platform/win32/system_named_constants.h"

namespace {

// Taken while the names are still ours: after <windows.h> they are macros.
#define PURGO_KEEP_OURS(space, name) constexpr auto ours_##name = space::name;
PURGO_SYSTEM_NAMED_CONSTANTS(PURGO_KEEP_OURS)
#undef PURGO_KEEP_OURS

}  // namespace

#include <windows.h>
#include <shellapi.h>

#define PURGO_SAME_AS_SYSTEM(space, name) \
    static_assert(ours_##name == (name), #space "::" #name " differs from the system's " #name);
PURGO_SYSTEM_NAMED_CONSTANTS(PURGO_SAME_AS_SYSTEM)
#undef PURGO_SAME_AS_SYSTEM
