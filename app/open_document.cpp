#include "app/open_document.h"

#include <string>

#include "platform/shell.h"

namespace Module1 {

void OpenDocument(std::string document) {
    // The program's texts are ASCII, which is the same in every ANSI code page.
    shell::ShellExecuteA(0, nullptr, document.c_str(), nullptr, nullptr, shell::SW_SHOWNORMAL);
}

}  // namespace Module1
