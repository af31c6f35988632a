#include "statements/plan/row_marks.h"

#include "statements/plan/amount_rules.h"
#include "statements/plan/balance_lines.h"

namespace statements {
namespace {

std::size_t index_of(const formats::Table& table, const std::optional<std::string>& column) {
  return column ? table.column_index(*column) : formats::Table::npos;
}

}  // namespace

RowMarks::RowMarks(const formats::Table& table, const std::optional<std::string>& amount_column,
                   const std::optional<std::string>& type_column)
    : table_(table),
      type_column_(index_of(table, type_column)),
      record_type_column_(index_of(table, record_type_column(table.columns))),
      plus_is_credit_(plus_marks_credits(table, index_of(table, amount_column))) {
  if (type_column_names_kinds(table, type_column_, index_of(table, amount_column)))
    type_column_ = formats::Table::npos;
}

std::optional<std::string> RowMarks::skip_reason(std::size_t row,
                                                 std::string_view description) const {
  std::optional<std::string> record_type;
  if (record_type_column_ != formats::Table::npos) {
    record_type = type_value_of(table_.rows[row][record_type_column_]);
  }
  return balance_line_reason(description, record_type);
}

std::optional<std::string> RowMarks::type_value(std::size_t row,
                                                const formats::Cell* amount_cell) const {
  const std::vector<formats::Cell>& cells = table_.rows[row];
  const formats::Cell* type_cell =
      type_column_ == formats::Table::npos ? nullptr : &cells[type_column_];
  return row_type_value(type_cell, amount_cell,
                        row_marks_credit(cells, amount_cell, plus_is_credit_));
}

std::string skipped_row_text(std::size_t row, std::string_view description,
                             std::string_view reason) {
  return "Row " + std::to_string(row + 1) + " (\"" + std::string(description) +
         "\"): " + std::string(reason);
}

}  // namespace statements
