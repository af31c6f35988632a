#pragma once
// Reading the program's pages in tests: the form token, the texts as written, a link's
// address, a part of a page.

#include <string>

namespace test_support {

// The value of the first hidden csrf_token field of a page; empty when there is none.
std::string form_token(const std::string& html);

// Undoes the template escaping, so texts can be compared as the program wrote them.
std::string unescaped(std::string text);

// The address of the link that holds the first `marker` on `page` (the last href before it), as
// a browser follows it: its escaping undone. Empty when the page has no such link.
std::string link_address(const std::string& page, const std::string& marker);

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace test_support
