#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct MultipartPart {
  std::string name;
  std::optional<std::string> filename;  // none when the part named no file name
  std::string content_type;             // "" when the part sent none
  std::string content;
};

// The boundary parameter of a multipart Content-Type ("" when there is none).
std::string multipart_boundary(std::string_view content_type);

// The parts of a multipart/form-data body in order of arrival; none when the body does not
// follow the form (no opening or closing boundary, a part without its blank line).
std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view boundary,
                                                          std::string_view body);

}  // namespace web
