#pragma once
// Opening the maker's web page.
#include <string>

namespace Module1 {

// Opens a document or web address with the shell's default handler; the result is ignored.
void OpenDocument(std::string document);

}  // namespace Module1
