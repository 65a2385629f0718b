// SHEmptyRecycleBinA on a freedesktop desktop: the user's Trash cans (all of them, or those on the file
// system of pszRootPath), with the question, progress window and sound that dwFlags do not rule out.
// hwnd is not used: the shell's windows have no owner among the program's.
#include <cstdint>

#include "platform/freedesktop/trash_emptying.h"
#include "platform/shell.h"

namespace shell {

std::int32_t SHEmptyRecycleBinA(std::uint32_t, const char* pszRootPath, std::uint32_t dwFlags) {
    return freedesktop::EmptyTrash(trash::Environment::FromProcess(), pszRootPath, dwFlags);
}

}  // namespace shell
