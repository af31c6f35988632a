#include "statements/plan/row_marks.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "statements/plan/amount_marks.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/balance_lines.h"

namespace statements {
namespace {

using formats::Cell;
using formats::Table;

std::size_t index_of(const Table& table, const std::optional<std::string>& column) {
  return column ? table.column_index(*column) : Table::npos;
}

bool is_filled(const Cell& cell) {
  return !cell.is_missing() && !(cell.is_text() && base::trim(cell.text).empty());
}

// A text cell that may hold a word: an ASCII letter, or any byte beyond ASCII.
bool holds_letter(const Cell& cell) {
  return cell.is_text() && std::any_of(cell.text.begin(), cell.text.end(), [](char c) {
           return static_cast<unsigned char>(c) >= 0x80 ||
                  std::isalpha(static_cast<unsigned char>(c));
         });
}

// A row of figures alone: some filled cells, each of them an amount, and no date or word.
bool is_figures_only(const std::vector<Cell>& cells) {
  // Most rows hold a word: looked for first, before any figure is read.
  if (std::any_of(cells.begin(), cells.end(),
                  [](const Cell& cell) { return cell.is_date_time() || holds_letter(cell); }))
    return false;
  bool filled = false;
  for (const Cell& cell : cells) {
    if (!is_filled(cell)) continue;
    if (!read_amount_cell(cell, {})) return false;
    filled = true;
  }
  return filled;
}

// Whether the filled cell of `column` in row `at` is the sum of the amounts of that column in
// the rows from `from` up to it, two rows at least, not all zero.
bool sums_column(const Table& table, std::size_t column, std::size_t from, std::size_t at) {
  const base::AmountMarks marks = decide_money_marks(table, {table.columns[column]}).marks;
  const auto total = read_amount_cell(table.rows[at][column], marks);
  if (!total || total->is_zero()) return false;
  base::Decimal sum;
  std::size_t added = 0;
  for (std::size_t row = from; row < at; ++row) {
    if (const auto amount = read_amount_cell(table.rows[row][column], marks)) {
      sum += *amount;
      ++added;
    }
  }
  return added >= 2 && sum == *total;
}

// The rows of figures alone, without a date or a word, one of whose figures sums up its
// column since the previous such row: a file's totals line, as a spreadsheet adds it.
std::vector<std::size_t> column_total_rows(const Table& table) {
  std::vector<std::size_t> totals;
  std::size_t from = 0;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    const std::vector<Cell>& cells = table.rows[row];
    if (!is_figures_only(cells)) continue;
    for (std::size_t column = 0; column < cells.size(); ++column) {
      if (is_filled(cells[column]) && sums_column(table, column, from, row)) {
        totals.push_back(row);
        from = row + 1;
        break;
      }
    }
  }
  return totals;
}

}  // namespace

RowMarks::RowMarks(const formats::Table& table, const std::optional<std::string>& amount_column,
                   const std::optional<std::string>& type_column, RowRules rules)
    : table_(table),
      rules_(rules),
      type_column_(index_of(table, type_column)),
      record_type_column_(index_of(table, record_type_column(table.columns))),
      plus_is_credit_(rules.credit_marks &&
                      plus_marks_credits(table, index_of(table, amount_column))),
      column_totals_(rules.summary_lines ? column_total_rows(table) : std::vector<std::size_t>()) {
  if (type_column_names_kinds(table, type_column_, index_of(table, amount_column)))
    type_column_ = formats::Table::npos;
}

std::optional<std::string> RowMarks::skip_reason(std::size_t row,
                                                 std::string_view description) const {
  if (!rules_.summary_lines) return std::nullopt;
  std::optional<std::string> record_type;
  if (record_type_column_ != formats::Table::npos) {
    record_type = type_value_of(table_.rows[row][record_type_column_]);
  }
  if (auto reason = balance_line_reason(description, record_type)) return reason;
  if (!base::trim(description).empty()) return std::nullopt;
  for (const Cell& cell : table_.rows[row]) {
    if (!holds_letter(cell)) continue;
    if (auto reason = balance_line_reason(cell.text, std::nullopt)) return reason;
  }
  if (std::binary_search(column_totals_.begin(), column_totals_.end(), row))
    return summary_line_reason(SummaryLine::Total);
  return std::nullopt;
}

std::optional<std::string> RowMarks::type_value(std::size_t row,
                                                const formats::Cell* amount_cell) const {
  const std::vector<formats::Cell>& cells = table_.rows[row];
  const formats::Cell* type_cell =
      type_column_ == formats::Table::npos ? nullptr : &cells[type_column_];
  return row_type_value(
      type_cell, amount_cell,
      rules_.credit_marks && row_marks_credit(cells, amount_cell, plus_is_credit_));
}

std::string skipped_row_text(std::size_t row, std::string_view description,
                             std::string_view reason) {
  return "Row " + std::to_string(row + 1) + " (\"" + std::string(description) +
         "\"): " + std::string(reason);
}

}  // namespace statements
