/*
 * Trims text through the shared base helper, and drops one character from a text by copying the
 * others.
 */
#include "statements/plan/number_text.h"

#include "base/text.h"

namespace statements {

std::string_view trim_text(std::string_view text) {
  return base::trim(text);
}

std::string without_char(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ch) out += c;
  }
  return out;
}

}  // namespace statements
