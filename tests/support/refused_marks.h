#pragma once
// What a page marks refused, read from its HTML.

#include <string>
#include <vector>

namespace test_support {

// Each field the page marks refused, as "form action|field name".
inline std::vector<std::string> marked_fields(const std::string& body) {
  std::vector<std::string> marked;
  const std::string mark = "aria-invalid=\"true\"";
  for (auto at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
    const auto tag = body.rfind('<', at);
    const auto action = body.rfind("action=\"", tag) + 8;
    const auto name = body.find("name=\"", tag) + 6;
    marked.push_back(body.substr(action, body.find('"', action) - action) + "|" +
                     body.substr(name, body.find('"', name) - name));
  }
  return marked;
}

}  // namespace test_support
