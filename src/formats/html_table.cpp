/*
 * Walks an HTML text from one "<" to the next and turns its first table into a grid of text cells,
 * which grid_to_table then shapes. read_html_table passes the text before each tag, then the tag
 * itself, to a TableCollector, which keeps the nesting depth and the open row and cell. References
 * are decoded by cell_text when a cell ends, after the tags are split off, so a decoded "&lt;"
 * cannot start a tag. finish() has to be the last call, because it closes the open row and moves
 * the grid out.
 */
#include "formats/html_table.h"

#include <cctype>
#include <cstdint>

#include "base/text.h"
#include "formats/sheet_grid.h"
#include "formats/text_decoding.h"

namespace formats {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};
constexpr NamedReference kNamedReferences[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                               {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};

// A reference to no character (NUL, a surrogate, past the last plane) reads as U+FFFD.
char32_t referenced_character(std::uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return code;
}

// "#233", "#xE9" or a common name; none for anything else.
bool decode_reference(std::string_view body, std::string& out) {
  if (body.size() > 1 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits at most keep `code` within 32 bits: the largest hex value is then 0xFFFFFFFF.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t code = 0;
    for (const char c : digits) {
      const int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
      if (digit < 0) return false;
      // For "#xE9" this gives 14 * 16 + 9 = 233.
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    append_utf8(out, referenced_character(code));
    return true;
  }
  for (const auto& reference : kNamedReferences) {
    // Only the body is lower-cased, so the names in kNamedReferences must be in lower case.
    if (base::to_lower(body) == reference.name) {
      out += reference.text;
      return true;
    }
  }
  return false;
}

// One cell's text: white space runs as one blank, references decoded, ends trimmed.
std::string cell_text(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const std::size_t end = raw.find(';', i + 1);
      // The limit allows a body of up to nine characters, so a bare "&" does not pair with a ";"
      // much further on. When decoding fails nothing has been added to `out`, and the "&" is kept
      // as plain text below.
      if (end != std::string_view::npos && end - i <= 10 &&
          decode_reference(raw.substr(i + 1, end - i - 1), out)) {
        i = end;
        continue;
      }
    }
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (space) {
      // Nothing is added while `out` is empty, which drops leading blanks.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return std::string(base::trim(out));
}

// The lower-cased name of the tag that starts at `text[at]` ("<"), and whether it closes.
struct Tag {
  std::string name;
  bool closing = false;
  std::size_t end = 0;  // just past the ">"
};

Tag read_tag(std::string_view text, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) != 0)) {
    tag.name += base::ascii_lower(text[i]);
    ++i;
  }
  // A comment is skipped as a whole, so tags inside it are not seen. Its empty name makes
  // read_html_table pass over it.
  if (text.substr(at, 4) == "<!--") {
    const std::size_t close = text.find("-->", at + 4);
    tag.end = close == std::string_view::npos ? text.size() : close + 3;
    tag.name.clear();
    return tag;
  }
  const std::size_t close = text.find('>', i);
  tag.end = close == std::string_view::npos ? text.size() : close + 1;
  return tag;
}

// Collects the rows of the first table while the tags go by.
class TableCollector {
 public:
  void on_tag(const Tag& tag) {
    if (tag.name == "table") {
      // A table nested in a cell takes the depth from 1 to 2 and back, so only the outer closing
      // tag brings it to 0 and ends the reading.
      depth_ += tag.closing ? -1 : 1;
      if (tag.closing && depth_ == 0) done_ = true;
      return;
    }
    if (depth_ != 1) return;  // a table inside a cell counts as that cell's text
    if (tag.name == "tr") {
      // An opening tag also ends the row before it, so rows without "</tr>" are kept apart. Cells
      // work the same way.
      end_row();
      if (!tag.closing) in_row_ = true;
    } else if (tag.name == "td" || tag.name == "th") {
      end_cell();
      if (!tag.closing) {
        // A cell with no "<tr>" before it opens a row itself, as end_row would otherwise not store
        // it.
        if (!in_row_) in_row_ = true;
        in_cell_ = true;
      }
    } else if (tag.name == "br" || tag.name == "p" || tag.name == "div") {
      // Keeps "a<br>b" from reading as "ab"; cell_text folds any surplus blanks.
      if (in_cell_) raw_ += ' ';
    }
  }

  void on_text(std::string_view text) {
    if (depth_ >= 1 && in_cell_) raw_ += text;
  }

  bool seen_table() const { return seen_; }
  bool done() const { return done_; }
  void start() { seen_ = true; }

  SheetGrid finish() {
    // The closing table tag does not end the row, so one still open is stored here.
    end_row();
    return std::move(grid_);
  }

 private:
  void end_cell() {
    if (!in_cell_) return;
    std::string text = cell_text(raw_);
    cells_.push_back(text.empty() ? Cell::missing_cell() : Cell::text_cell(std::move(text)));
    raw_.clear();
    in_cell_ = false;
  }

  void end_row() {
    // The open cell must go into `cells_` before the row is stored.
    end_cell();
    if (!in_row_) return;
    grid_.rows.emplace_back(grid_.rows.size(), std::move(cells_));
    // A moved-from vector has no guaranteed content, so it is cleared before the next row.
    cells_.clear();
    in_row_ = false;
  }

  int depth_ = 0;
  bool seen_ = false;
  bool done_ = false;
  bool in_row_ = false;
  bool in_cell_ = false;
  std::string raw_;
  std::vector<Cell> cells_;
  SheetGrid grid_;
};

}  // namespace

bool holds_html_table(std::string_view text) {
  return base::to_lower(text).find("<table") != std::string::npos;
}

Table read_html_table(std::string_view text, const SheetOptions& options) {
  TableCollector collector;
  std::size_t at = 0;
  while (at < text.size() && !collector.done()) {
    const std::size_t open = text.find('<', at);
    // With no "<" left, the count is npos and substr takes the rest of the text.
    collector.on_text(text.substr(at, open == std::string_view::npos ? open : open - at));
    if (open == std::string_view::npos) break;
    const Tag tag = read_tag(text, open);
    if (tag.name == "table" && !tag.closing) collector.start();
    if (!tag.name.empty()) collector.on_tag(tag);
    at = tag.end;
  }
  if (!collector.seen_table()) throw ReadError("no table found in the HTML file");
  return grid_to_table(collector.finish(), options);
}

}  // namespace formats
