/*
 * Gathers a statement's text lines page by page with what became of each, then tells where the
 * kept rows stand among them. The recording calls append to one list in reading order, so
 * next_page has to come before the lines of its page. finish first finds the pages that hold kept
 * rows and the last such row on each, then numbers the lines of those pages and words a reason for
 * each line that is no kept row. It leaves the list unchanged.
 */
#include "statements/readers/pdf/region_lines.h"

#include <set>

namespace statements {
namespace {

// A line as the person is shown it: its first characters, cut on a character boundary.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown) return std::string(text);
  // text[end] is the first byte left out. While it continues a UTF-8 character the cut moves back:
  // a three-byte character at bytes 59 to 61 is dropped whole and 59 bytes stay.
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace

void RegionLines::next_page() {
  ++page_;
}

void RegionLines::row(std::size_t row, std::string_view text) {
  add(Kind::Row, text, {}, row);
}

void RegionLines::header(std::string_view text) {
  add(Kind::Header, text);
}

void RegionLines::skipped(std::string_view text, std::string_view reason) {
  add(Kind::Skipped, text, std::string(reason));
}

void RegionLines::other(std::string_view text) {
  add(Kind::Other, text);
}

void RegionLines::add(Kind kind, std::string_view text, std::string reason, std::size_t row) {
  lines_.push_back({page_, kind, row, excerpt(text), std::move(reason)});
}

PdfLines RegionLines::finish(const std::vector<std::optional<std::size_t>>& kept,
                             std::string_view dropped_reason) const {
  const auto kept_row = [&kept](const Line& line) -> std::optional<std::size_t> {
    if (line.kind != Kind::Row) return std::nullopt;
    if (kept.empty()) return line.row;
    return line.row < kept.size() ? kept[line.row] : std::nullopt;
  };
  // The pages that hold a kept row, and the last kept row's line on each.
  std::set<std::size_t> pages;
  std::vector<std::size_t> last_row_at(page_ + 1, 0);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!kept_row(lines_[i])) continue;
    pages.insert(lines_[i].page);
    last_row_at[lines_[i].page] = i;
  }

  PdfLines out;
  std::size_t rows = 0;
  for (const Line& line : lines_) rows += kept_row(line).has_value();
  // The places of the kept rows index this vector, so they must run from 0 without a gap or
  // repeat: places 0, 1 and 3 would give three slots and a write past the end.
  out.row_lines.resize(rows);
  std::optional<std::size_t> previous_row;  // on this page, counted from 1
  std::size_t page = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (!pages.contains(line.page)) continue;
    if (line.page != page) previous_row.reset();
    page = line.page;
    const std::size_t number = ++out.count;
    const auto named = [&](std::string_view what) {
      return std::string(what) + " on page " + std::to_string(line.page) + ": \"" + line.text +
             "\"";
    };
    if (const auto row = kept_row(line)) {
      out.row_lines[*row] = number;
      previous_row = *row + 1;
      continue;
    }
    switch (line.kind) {
      case Kind::Row:
        out.skipped.emplace_back(number, named(dropped_reason));
        break;
      case Kind::Header:
        out.layout.emplace_back(number, named("the table's header"));
        break;
      case Kind::Skipped:
        out.skipped.emplace_back(number, named(line.reason));
        break;
      case Kind::Other:
        // For the lines other, row, other, row, other on one page, the three others become "above
        // the table", "continuation of row 1" and "below the table".
        if (!previous_row) {
          out.layout.emplace_back(number, named("above the table"));
        } else if (i > last_row_at[line.page]) {
          out.layout.emplace_back(number, named("below the table"));
        } else {
          out.layout.emplace_back(number,
                                  named("continuation of row " + std::to_string(*previous_row)));
        }
        break;
    }
  }
  return out;
}

}  // namespace statements
