/*
 * Splits a multipart body into parts held in memory. multipart_boundary() takes the boundary from
 * the content type, and parse_multipart() then walks the body from one boundary to the next,
 * handing each head to read_part_head(). Both header kinds share header_parameters(). One
 * malformed part rejects the whole body, so callers never see a partial list.
 */
#include "web/multipart.h"

#include "base/text.h"

namespace web {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// One "; key=value" parameter list, values unquoted (a backslash keeps the next character).
std::vector<std::pair<std::string, std::string>> header_parameters(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  // Whatever stands before the first semicolon, such as "form-data", is not a parameter and is
  // skipped.
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    const auto eq = value.find('=', i);
    if (eq == std::string_view::npos) break;
    // Only the key is lowered; the value keeps its case, which matters for a boundary since it is
    // matched exactly.
    std::string key = base::ascii_lower(base::trim(value.substr(i, eq - i)));
    std::size_t j = eq + 1;
    while (j < value.size() && value[j] == ' ') ++j;
    std::string text;
    if (j < value.size() && value[j] == '"') {
      for (++j; j < value.size() && value[j] != '"'; ++j) {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        text.push_back(value[j]);
      }
      // The search resumes at the closing quote, so a semicolon inside the quotes does not split
      // the value.
      i = value.find(';', j);
    } else {
      const auto end = value.find(';', j);
      // When no semicolon follows, end is npos and the length is larger than what is left, so
      // substr takes the rest.
      text = std::string(base::trim(value.substr(j, end - j)));
      i = end;
    }
    out.emplace_back(std::move(key), std::move(text));
  }
  return out;
}

// Reads the head of one part ("Name: value" lines) into part; false when a line is broken.
bool read_part_head(std::string_view head, MultipartPart& part) {
  while (!head.empty()) {
    const auto end = head.find(kLineEnd);
    const std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 2);
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string name = base::ascii_lower(base::trim(line.substr(0, colon)));
    const std::string_view value = base::trim(line.substr(colon + 1));
    if (name == "content-type") {
      part.content_type = std::string(value);
    } else if (name == "content-disposition") {
      for (auto& [key, text] : header_parameters(value)) {
        if (key == "name") part.name = std::move(text);
        // Setting even an empty file name makes the optional hold a value, which tells an empty
        // file input from a text field.
        if (key == "filename") part.filename = std::move(text);
      }
    }
  }
  return true;
}

}  // namespace

std::string multipart_boundary(std::string_view content_type) {
  for (auto& [key, value] : header_parameters(content_type)) {
    if (key == "boundary") return value;
  }
  return "";
}

std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view boundary,
                                                          std::string_view body) {
  if (boundary.empty()) return std::nullopt;
  const std::string opening = "--" + std::string(boundary);
  // The line break before a boundary belongs to the delimiter, so it never ends up in a part's
  // content.
  const std::string delimiter = std::string(kLineEnd) + opening;
  // What comes before the first boundary (a preamble) is not part of the form.
  std::size_t at = body.starts_with(opening) ? 0 : body.find(delimiter);
  if (at == std::string_view::npos) return std::nullopt;
  // From here on, at points just past a boundary at the top of each loop round. With boundary "X"
  // that is 3 characters for "--X" at the start of the body, or 5 with the line break in front.
  at += body.starts_with(opening) ? opening.size() : delimiter.size();
  std::vector<MultipartPart> parts;
  for (;;) {
    if (body.substr(at, 2) == "--") return parts;  // the closing boundary
    // Anything else on the boundary line is skipped.
    const auto line_end = body.find(kLineEnd, at);
    if (line_end == std::string_view::npos) return std::nullopt;
    const auto head_start = line_end + 2;
    // A part without headers starts straight with its blank line.
    const auto head_end =
        body.substr(head_start, 2) == kLineEnd ? head_start : body.find(kHeadEnd, head_start);
    if (head_end == std::string_view::npos) return std::nullopt;
    MultipartPart part;
    if (!read_part_head(body.substr(head_start, head_end - head_start), part)) return std::nullopt;
    // A head ends with four characters, its last line break and the blank line; a part without
    // headers has only the two of the blank line.
    const auto content_start = head_end + (head_end == head_start ? 2 : kHeadEnd.size());
    const auto content_end = body.find(delimiter, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, content_end - content_start));
    parts.push_back(std::move(part));
    at = content_end + delimiter.size();
  }
}

}  // namespace web
