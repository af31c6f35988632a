// Shared by the spreadsheet readers: turning a sheet's cells into a table.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "formats/table.h"

namespace formats {

// Sheet rows in ascending row order; each row's cells by column (gaps are missing).
struct SheetGrid {
  std::vector<std::pair<std::size_t, std::vector<Cell>>> rows;
};

// The header is the first non-blank row at or after `skip_rows`, or the one the options'
// header finder picks among the first kHeaderSearchRows of them; blank data rows are
// passed over; columns past the header's last one are named like blank header cells.
Table grid_to_table(SheetGrid grid, const SheetOptions& options);

inline constexpr std::size_t kHeaderSearchRows = 20;

// How many non-blank rows at or after `skip_rows` a reader needs for the header and the
// data rows asked for; none when it needs them all.
std::optional<std::size_t> rows_needed(const SheetOptions& options);

// A spreadsheet number as a cell: whole numbers show without a fraction.
Cell sheet_number_cell(double value);

}  // namespace formats
