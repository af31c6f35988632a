// The text lines of a PDF table's region, each given what the extraction made of it: a row of
// the table, or no transaction and why. The region is every line of the pages the table stands
// on; pages without a row of it are left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statements/readers/pdf/result.h"

namespace statements {

class RegionLines {
 public:
  // The lines that follow are the next page's.
  void next_page();
  // The line is the method's row `row` (counted among every row the method made).
  void row(std::size_t row, std::string_view text);
  // The table's header line, or a header repeated on a later page.
  void header(std::string_view text);
  // A line the method passed over although it holds figures (a balance, a total), with why.
  void skipped(std::string_view text, std::string_view reason);
  // A line that holds no row: above or below the table, or a row's continuation; a total or
  // balance line among them is named so.
  void other(std::string_view text);

  // The lines of the pages that hold a kept row. `kept[r]` is the place of the method's row
  // `r` among the rows it gives, none for a row it dropped at the end (named with
  // `dropped_reason`); every row is kept when `kept` is empty.
  PdfLines finish(const std::vector<std::optional<std::size_t>>& kept = {},
                  std::string_view dropped_reason = {}) const;

 private:
  enum class Kind { Row, Header, Skipped, Other };
  struct Line {
    std::size_t page = 0;
    Kind kind = Kind::Other;
    std::size_t row = 0;  // Row
    std::string text;     // the line, cut short
    std::string reason;   // Skipped
  };
  void add(Kind kind, std::string_view text, std::string reason = {}, std::size_t row = 0);

  std::size_t page_ = 0;  // from 1 once the first page begins
  std::vector<Line> lines_;
};

}  // namespace statements
