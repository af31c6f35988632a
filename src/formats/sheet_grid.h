// Shared by the spreadsheet readers: turning a sheet's cells into a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/table.h"

namespace formats {

// Sheet rows in ascending row order; each row's cells by column (gaps are missing).
struct SheetGrid {
  std::vector<std::pair<std::size_t, std::vector<Cell>>> rows;
};

// Puts a sheet's cells in their rows, the gaps before each a run of missing cells. Refuses a
// cell past kMaxColumns (TooManyColumns), and a sheet whose cells lie so far apart that the
// gaps between them would cost far more than the cells (ReadError): a few far-flung cells
// must not make a grid of millions.
class SheetCells {
 public:
  void place(std::vector<Cell>& row, std::size_t column, Cell cell);

 private:
  std::uint64_t present_ = 0;  // cells placed
  std::uint64_t held_ = 0;     // cells the rows hold, gaps included
};

// The header is the first non-blank row at or after `skip_rows`, or the one the options'
// header finder picks among the first kHeaderSearchRows of them; blank data rows are
// passed over; columns past the header's last one are named like blank header cells. Every
// row is widened to the widest, refused as above when that spreads the cells too far.
Table grid_to_table(SheetGrid grid, const SheetOptions& options);

inline constexpr std::size_t kHeaderSearchRows = 20;

// How many non-blank rows at or after `skip_rows` a reader needs for the header and the
// data rows asked for; none when it needs them all.
std::optional<std::size_t> rows_needed(const SheetOptions& options);

// A spreadsheet number as a cell: whole numbers show without a fraction.
Cell sheet_number_cell(double value);

}  // namespace formats
