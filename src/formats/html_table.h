// Reading the first table of an HTML page, as some banks send a statement "spreadsheet".
#pragma once

#include <string_view>

#include "formats/table.h"

namespace formats {

// True when the text holds an HTML table (a "<table" tag in any letter case).
bool holds_html_table(std::string_view text);

// The rows of the page's first table as text cells (empty cells missing), shaped like a
// sheet: header row after `skip_rows` (or the options' finder's choice). Tags inside a cell
// are dropped and character references decoded; `text` is UTF-8. Throws ReadError when the
// page has no table.
Table read_html_table(std::string_view text, const SheetOptions& options = {});

}  // namespace formats
