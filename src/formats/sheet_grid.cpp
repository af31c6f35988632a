#include "formats/sheet_grid.h"

#include <algorithm>
#include <cmath>
#include <string>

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

using GridRow = std::vector<std::pair<std::size_t, std::vector<Cell>>>::iterator;

struct HeaderRow {
  GridRow row;
  bool data = false;  // the sheet has no header: this first row is data
};

// The header row: the first non-blank one at or after `skip_rows`, or the finder's choice
// among the first of them.
HeaderRow header_row(SheetGrid& grid, const SheetOptions& options) {
  std::vector<GridRow> candidates;
  std::vector<std::vector<std::string>> texts;
  for (auto row = grid.rows.begin(); row != grid.rows.end(); ++row) {
    if (row->first < options.skip_rows || is_blank_row(row->second)) continue;
    if (!options.find_header) return {row};
    candidates.push_back(row);
    std::vector<std::string>& cells = texts.emplace_back();
    for (const Cell& cell : row->second) cells.push_back(header_text(cell));
    if (candidates.size() == kHeaderSearchRows) break;
  }
  if (candidates.empty()) return {grid.rows.end()};
  const std::size_t found = options.find_header(texts);
  if (found == SheetOptions::kNoHeader) return {candidates.front(), true};
  return {candidates[std::min(found, candidates.size() - 1)]};
}

// Cells a grid may hold whatever it holds (some MiB), and for each cell with a value; a
// statement's grid is mostly filled, so no statement comes near either.
constexpr std::uint64_t kCellsHeldFreely = std::uint64_t{1} << 18;
constexpr std::uint64_t kCellsHeldPerValue = 16;

void check_spread(std::uint64_t held, std::uint64_t present) {
  if (held > kCellsHeldFreely + kCellsHeldPerValue * present) {
    throw ReadError("the sheet's " + std::to_string(present) +
                    " cells lie so far apart that they would fill a grid of " +
                    std::to_string(held) + "; no statement is laid out so");
  }
}

}  // namespace

void SheetCells::place(std::vector<Cell>& row, std::size_t column, Cell cell) {
  if (column >= kMaxColumns) {
    throw TooManyColumns("a cell lies in column " + std::to_string(column + 1) + ", past the " +
                         std::to_string(kMaxColumns) + " columns any statement has");
  }
  ++present_;
  if (row.size() <= column) {
    held_ += column + 1 - row.size();
    check_spread(held_, present_);
    row.resize(column + 1);
  }
  row[column] = std::move(cell);
}

std::optional<std::size_t> rows_needed(const SheetOptions& options) {
  if (!options.max_rows) return std::nullopt;
  return *options.max_rows + 1 + (options.find_header ? kHeaderSearchRows : 0);
}

Cell sheet_number_cell(double value) {
  const bool integral =
      std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e16;
  return Cell::number_cell(
      value, integral ? std::to_string(static_cast<long long>(value)) : float_repr(value),
      integral);
}

Table grid_to_table(SheetGrid grid, const SheetOptions& options) {
  const HeaderRow found = header_row(grid, options);
  auto row = found.row;
  Table table;
  if (row == grid.rows.end()) return table;
  // Sheet rows count from 1; a row the sheet leaves out is a blank one.
  std::size_t next_line = row->first + 1;
  const auto pass_blank_rows_before = [&](std::size_t line) {
    for (; next_line < line; ++next_line) table.passed_lines.emplace_back(next_line, "blank row");
    next_line = line + 1;
  };
  std::vector<Cell> header;
  if (!found.data) {
    table.header_line = row->first + 1;
    next_line = table.header_line + 1;
    header = std::move(row->second);
    trim_trailing_missing(header);
    ++row;
  }
  std::size_t width = header.size();
  for (; row != grid.rows.end(); ++row) {
    if (options.max_rows && table.rows.size() >= *options.max_rows) break;
    if (is_blank_row(row->second)) continue;
    pass_blank_rows_before(row->first + 1);
    trim_trailing_missing(row->second);
    width = std::max(width, row->second.size());
    table.rows.push_back(std::move(row->second));
    table.row_lines.push_back(row->first + 1);
  }
  table.line_count = next_line - 1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < width; ++i) {
    names.push_back(i < header.size() ? header_text(header[i]) : std::string());
  }
  table.columns = found.data ? positional_column_names(width) : settle_column_names(names);
  table.has_header = !found.data;
  std::uint64_t present = 0;
  for (const auto& cells : table.rows) {
    present += static_cast<std::uint64_t>(
        std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return !c.is_missing(); }));
  }
  check_spread(std::uint64_t{table.rows.size()} * width, present);
  for (auto& cells : table.rows) cells.resize(width);
  settle_number_columns(table);
  return table;
}

}  // namespace formats
