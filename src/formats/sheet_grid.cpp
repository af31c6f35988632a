#include "formats/sheet_grid.h"

#include <algorithm>
#include <cmath>

namespace formats {
namespace {

bool is_blank_row(const std::vector<Cell>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.is_missing(); });
}

// Cells without a value at the end of a row (formatted but empty) do not widen the table.
void trim_trailing_missing(std::vector<Cell>& cells) {
  while (!cells.empty() && cells.back().is_missing()) cells.pop_back();
}

std::string header_text(const Cell& cell) {
  return cell.is_missing() ? std::string() : cell.to_string();
}

}  // namespace

Cell sheet_number_cell(double value) {
  const bool integral =
      std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e16;
  return Cell::number_cell(
      value, integral ? std::to_string(static_cast<long long>(value)) : float_repr(value),
      integral);
}

Table grid_to_table(SheetGrid grid, const SheetOptions& options) {
  auto row = std::find_if(grid.rows.begin(), grid.rows.end(), [&](const auto& r) {
    return r.first >= options.skip_rows && !is_blank_row(r.second);
  });
  Table table;
  if (row == grid.rows.end()) return table;
  std::vector<Cell> header = std::move(row->second);
  trim_trailing_missing(header);
  std::size_t width = header.size();
  for (++row; row != grid.rows.end(); ++row) {
    if (options.max_rows && table.rows.size() >= *options.max_rows) break;
    if (is_blank_row(row->second)) continue;
    trim_trailing_missing(row->second);
    width = std::max(width, row->second.size());
    table.rows.push_back(std::move(row->second));
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < width; ++i) {
    names.push_back(i < header.size() ? header_text(header[i]) : std::string());
  }
  table.columns = settle_column_names(names);
  for (auto& cells : table.rows) cells.resize(width);
  settle_number_columns(table);
  return table;
}

}  // namespace formats
