// ShellExecuteA on a freedesktop desktop: the desktop's default handler opens the address.
#include <QDesktopServices>
#include <QUrl>
#include <string_view>

#include "platform/shell.h"

namespace shell {
namespace {
constexpr std::uint32_t kOpened = 42;       // any value above 32 means success
constexpr std::uint32_t kFileNotFound = 2;  // the error a failed open reports
}  // namespace

std::uint32_t ShellExecuteA(std::uint32_t, const char* lpOperation, const char* lpFile, const char*, const char*,
                            std::int32_t) {
    if (lpFile == nullptr || lpFile[0] == '\0') return kFileNotFound;
    if (lpOperation != nullptr && std::string_view(lpOperation) != "open") return kFileNotFound;
    const QString text = QString::fromLocal8Bit(lpFile);
    QUrl url(text, QUrl::StrictMode);
    // A document given by its path has no scheme: open it as a local file.
    if (!url.isValid() || url.scheme().isEmpty()) url = QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(url) ? kOpened : kFileNotFound;
}

}  // namespace shell
