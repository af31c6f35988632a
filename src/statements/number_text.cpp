/*
 * Changes text byte by byte without regard to locale, so the case helpers leave UTF-8 letters
 * beyond ASCII intact.
 */
#include "statements/number_text.h"

#include "base/text.h"

namespace statements {

// The result is a view: the caller's text must outlive it.
std::string_view trim_text(std::string_view text) {
  return base::trim(text);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return out;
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
