/*
 * Escapes the five characters that HTML gives a meaning in content or quoted attributes, copying
 * the stretches between them whole.
 */
#include "web/text_util.h"

namespace web {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_html_escaped(text, out);
  return out;
}

void append_html_escaped(std::string_view text, std::string& out) {
  // For "a<b", the "<" at 1 writes "a" and the entity, plain becomes 2, and the final append
  // writes "b".
  std::size_t plain = 0;  // start of the run not yet written
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char* entity = nullptr;
    switch (text[at]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    out.append(text, plain, at - plain);
    out += entity;
    plain = at + 1;
  }
  out.append(text, plain);
}

}  // namespace web
