/*
 * Guesses column kinds from cell contents alone, in one pass over the columns from left to right.
 * Each column is first reduced to counts, and majority tests on those counts then pick its kind.
 * Date and amount go to the first column that qualifies, while description can move to a later
 * column.
 */
#include "statements/plan/cell_columns.h"

#include "base/text.h"
#include "formats/dates.h"
#include "statements/plan/amount_rules.h"

namespace statements {
namespace {

// What a column's present cells hold, in counts.
struct ColumnCells {
  std::size_t present = 0;
  std::size_t dates = 0;
  std::size_t amounts = 0;
  std::size_t text_length = 0;  // of the cells that are neither
};

// An amount rather than a plain count or code: a sign or a fraction.
bool looks_like_amount(std::string_view text) {
  if (!read_amount_cell(text)) return false;
  return text.find_first_of(".,-+(") != std::string_view::npos;
}

ColumnCells survey(const formats::Table& table, std::size_t column) {
  ColumnCells cells;
  for (const auto& row : table.rows) {
    const formats::Cell& cell = row[column];
    if (cell.is_missing()) continue;
    const std::string shown = cell.to_string();
    const std::string_view text = base::trim(shown);
    if (text.empty()) continue;
    ++cells.present;
    // Dates are tested first, so a cell that reads both ways counts only as a date.
    if (cell.is_date_time() || formats::parse_date(text)) {
      ++cells.dates;
    } else if (cell.is_number() || looks_like_amount(text)) {
      ++cells.amounts;
    } else {
      cells.text_length += text.size();
    }
  }
  return cells;
}

// Strict majority: 2 of 4 fails, 3 of 4 passes, and an empty column never qualifies.
bool mostly(std::size_t part, std::size_t whole) {
  return whole > 0 && part * 2 > whole;
}

}  // namespace

std::map<ColumnKind, std::string> detect_columns_from_cells(const formats::Table& table) {
  std::map<ColumnKind, std::string> found;
  std::size_t longest = 0;
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    const ColumnCells cells = survey(table, column);
    const std::string& name = table.columns[column];
    if (mostly(cells.dates, cells.present)) {
      found.try_emplace(ColumnKind::Date, name);
    } else if (mostly(cells.amounts, cells.present)) {
      found.try_emplace(ColumnKind::Amount, name);
    } else if (cells.present > 0 && cells.text_length / cells.present > longest) {
      longest = cells.text_length / cells.present;
      found[ColumnKind::Description] = name;
    }
  }
  return found;
}

}  // namespace statements
