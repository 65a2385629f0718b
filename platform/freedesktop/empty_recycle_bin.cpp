// SHEmptyRecycleBinA on a freedesktop desktop, first cut: empties the user's Trash cans
// (all of them, or those on the file system of pszRootPath) without confirmation,
// progress window or sound. To be replaced by the full version.
#include <cstdint>

#include "platform/freedesktop/trash/trash_engine.h"
#include "platform/shell.h"

namespace shell {
namespace {
constexpr std::int32_t kS_OK = 0;
constexpr std::int32_t kE_FAIL = static_cast<std::int32_t>(0x80004005u);
}  // namespace

std::int32_t SHEmptyRecycleBinA(std::uint32_t, const char* pszRootPath, std::uint32_t) {
    const auto cans = trash::FindCans(trash::Environment::FromProcess(), pszRootPath);
    const trash::Report report = trash::EmptyCans(cans, {});
    return report.failedEntries == 0 ? kS_OK : kE_FAIL;
}

}  // namespace shell
