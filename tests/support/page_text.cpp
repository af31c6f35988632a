/*
 * Picks values out of rendered HTML by plain string search, without a parser, so the markup must
 * match the searched text to the character.
 */
#include "support/page_text.h"

#include <string_view>
#include <utility>

namespace test_support {

std::string form_token(const std::string& html) {
  // The two attributes must stand side by side in this order.
  constexpr std::string_view marker = "name=\"csrf_token\" value=\"";
  const auto start = html.find(marker);
  if (start == std::string::npos) return "";
  const auto from = start + marker.size();
  return html.substr(from, html.find('"', from) - from);
}

std::string unescaped(std::string text) {
  // "&amp;" last, so an escaped entity ("&amp;quot;") comes back as its own text.
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"&apos;", "'"},
                                 {"&#39;", "'"},
                                 {"&quot;", "\""},
                                 {"&amp;", "&"}}) {
    // The search resumes after the replacement, so "&amp;amp;" becomes "&amp;" and is not undone a
    // second time.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

std::string link_address(const std::string& page, const std::string& marker) {
  constexpr std::string_view href = "href=\"";
  const auto at = page.find(marker);
  if (at == std::string::npos) return "";
  // Searching backwards lets the marker stand in the link's text or in the address itself.
  auto start = page.rfind(href, at);
  if (start == std::string::npos) return "";
  start += href.size();
  return unescaped(page.substr(start, page.find('"', start) - start));
}

}  // namespace test_support
