// What a statement's rows say about themselves beyond the mapped columns: balance and
// turnover lines that are no transactions, and credits the file marks. The preview and the
// importer read a file's rows by the same marks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"

namespace statements {

// Which of these rules a kind of file keeps.
struct RowRules {
  bool credit_marks = true;   // a cell reading "CR", or a "+" where no amount has a "-"
  bool summary_lines = true;  // balance, turnover and total lines are no transactions
};
// A file that signs every amount itself and lists only its transactions (the bank's own
// record, OFX): a memo reading "CR" would turn a signed debit into income, and a transaction
// named like a balance line would be dropped with its money.
inline constexpr RowRules kSignedFileRowRules{false, false};

class RowMarks {
 public:
  // Settled once over the whole table: its record-type column, whether a "+" before an
  // amount of `amount_column` marks a credit, and whether `type_column`, the mapped type
  // column, gives directions at all (not when it names kinds of transactions over signed
  // amounts: type_column_names_kinds).
  RowMarks(const formats::Table& table, const std::optional<std::string>& amount_column,
           const std::optional<std::string>& type_column, RowRules rules = {});

  // Why the row is no transaction, or none: a balance, turnover or total line by its
  // description or, where that is blank, by another of its cells ("Total:" under the dates);
  // or a line of figures alone that sum up their columns above it.
  std::optional<std::string> skip_reason(std::size_t row, std::string_view description) const;

  // The row's direction indicator (row_type_value): its type cell, its amount's marker, or
  // "CR" when the row marks itself a credit. `amount_cell` is none for split amounts.
  std::optional<std::string> type_value(std::size_t row, const formats::Cell* amount_cell) const;

 private:
  const formats::Table& table_;
  RowRules rules_;
  std::size_t type_column_ = formats::Table::npos;
  std::size_t record_type_column_ = formats::Table::npos;
  bool plus_is_credit_ = false;
  std::vector<std::size_t> column_totals_;  // rows of figures that sum up the rows above
};

// "Row {n} ("{description}"): {reason}", the text that lists a skipped row.
std::string skipped_row_text(std::size_t row, std::string_view description,
                             std::string_view reason);

}  // namespace statements
