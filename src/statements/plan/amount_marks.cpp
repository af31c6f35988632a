#include "statements/plan/amount_marks.h"

#include <algorithm>

#include "base/text.h"
#include "statements/plan/column_synonyms.h"

namespace statements {
namespace {

using formats::Table;

// Rows looked at for a column of currency codes.
constexpr std::size_t kCurrencyRows = 1000;

// What the cells of some columns say of their marks.
struct MarkTally {
  std::size_t only_points = 0;
  std::size_t only_commas = 0;
  std::size_t either_points = 0;
  std::size_t either_commas = 0;
  std::optional<std::string> currency;  // the first code a cell carries

  std::optional<char> only() const {
    if (only_points == only_commas) return std::nullopt;
    return only_points > only_commas ? '.' : ',';
  }
  std::optional<char> either() const {
    if (either_points + either_commas == 0) return std::nullopt;
    return either_points >= either_commas ? '.' : ',';
  }
};

void count_figure(MarkTally& counted, std::string_view text) {
  const base::FigureMarks marks = base::figure_marks_of(text);
  counted.only_points += marks.only == '.';
  counted.only_commas += marks.only == ',';
  counted.either_points += marks.either == '.';
  counted.either_commas += marks.either == ',';
  if (!counted.currency) counted.currency = base::currency_code_of(text);
}

// The figures of `columns`, in the rows `counts` takes.
template <class Counts>
MarkTally tally(const Table& table, const std::vector<std::size_t>& columns, Counts counts) {
  MarkTally counted;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    if (!counts(row)) continue;
    for (const std::size_t column : columns) {
      const formats::Cell& cell = table.rows[row][column];
      if (cell.is_text()) count_figure(counted, cell.text);
    }
  }
  return counted;
}

MarkTally tally(const Table& table, const std::vector<std::size_t>& columns) {
  return tally(table, columns, [](std::size_t) { return true; });
}

std::vector<std::size_t> present_columns(const Table& table,
                                         const std::vector<std::optional<std::string>>& names) {
  std::vector<std::size_t> columns;
  for (const auto& name : names) {
    if (name && table.has_column(*name)) columns.push_back(table.column_index(*name));
  }
  return columns;
}

// The code a cell holds alone ("CLP"); an empty text for a blank cell; none for another text.
std::optional<std::string> code_cell(const formats::Cell& cell) {
  if (cell.is_missing()) return std::string();
  const std::string_view text = base::trim(cell.to_string());
  if (text.empty()) return std::string();
  if (text.size() != 3 || base::ascii_upper(text) != text) return std::nullopt;
  return base::currency_code_of(text);
}

// The codes every filled cell of a column holds alone ("CLP"), in the order they come; none
// when a cell holds another text, or no cell a code.
std::optional<std::vector<std::string>> code_column_codes(const Table& table, std::size_t column) {
  std::vector<std::string> codes;
  const std::size_t rows = std::min(table.row_count(), kCurrencyRows);
  for (std::size_t row = 0; row < rows; ++row) {
    const auto code = code_cell(table.rows[row][column]);
    if (!code) return std::nullopt;
    if (!code->empty() && std::find(codes.begin(), codes.end(), *code) == codes.end())
      codes.push_back(*code);
  }
  if (codes.empty()) return std::nullopt;
  return codes;
}

// The code every filled cell of a column holds alone, the one code of them all; or none.
std::optional<std::string> code_column(const Table& table, std::size_t column) {
  const auto codes = code_column_codes(table, column);
  if (!codes || codes->size() != 1) return std::nullopt;
  return codes->front();
}

// A column of codes of more than one currency, outside the money columns, and its codes.
std::optional<std::pair<std::size_t, std::vector<std::string>>> mixed_code_column(
    const Table& table, const std::vector<std::size_t>& money) {
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    if (std::find(money.begin(), money.end(), column) != money.end()) continue;
    if (auto codes = code_column_codes(table, column); codes && codes->size() > 1)
      return std::pair{column, std::move(*codes)};
  }
  return std::nullopt;
}

// The currency the file names outside its amount cells: after a money column's header, or as
// a column of codes.
std::optional<std::string> named_currency(const Table& table,
                                          const std::vector<std::size_t>& money) {
  for (const std::size_t column : money) {
    if (auto code = header_currency_code(table.columns[column])) return code;
  }
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    if (std::find(money.begin(), money.end(), column) != money.end()) continue;
    if (auto code = code_column(table, column)) return code;
  }
  return std::nullopt;
}

std::optional<char> balance_mark(const Table& table) {
  const auto detected = auto_detect_columns(table.columns);
  const auto balance = detected.find(ColumnKind::Balance);
  if (balance == detected.end()) return std::nullopt;
  return tally(table, {table.column_index(balance->second)}).only();
}

char other_mark(char mark) {
  return mark == '.' ? ',' : '.';
}

base::AmountMarks grouping(char either) {
  return {other_mark(either), true};
}

// The marks decided from the counted figures and the currency: `table`, the file the figures
// stand in, when they are its money columns' (its balance column and its delimiter decide
// where they do not).
MoneyMarks decide_marks(const MarkTally& counted, std::optional<std::string> currency,
                        const Table* table, std::optional<bool> chosen_thousands) {
  MoneyMarks decided;
  decided.currency = std::move(currency);
  // The currency's digits after the decimal mark; -1 when the file names none ICU knows.
  const int digits =
      decided.currency ? base::currency_fraction_digits(*decided.currency).value_or(-1) : -1;
  const auto either = counted.either();
  if (digits == 0) {
    decided.marks = {either ? std::optional(other_mark(*either)) : counted.only(), true};
    return decided;
  }
  // Cells that read one way only decide, and where as many read each way, each figure that
  // reads either way takes the point.
  if (counted.only_points + counted.only_commas > 0) {
    decided.marks.decimal = counted.only();
    return decided;
  }
  if (digits == 3) {
    decided.marks.decimal = either;
    return decided;
  }
  if (const auto balance = table ? balance_mark(*table) : std::nullopt) {
    decided.marks.decimal = balance;
    return decided;
  }
  if (either) {
    if (digits >= 0) {
      decided.marks = grouping(*either);
      return decided;
    }
    decided.marks = either_way_marks(*either, chosen_thousands).marks;
    decided.either_way = true;
    decided.either_mark = *either;
    return decided;
  }
  if (table && table->delimiter == ';') decided.marks.decimal = ',';
  return decided;
}

// The marks of each currency's rows, where a column of codes names several.
void decide_each_currency(MoneyMarks& decided, const Table& table,
                          const std::vector<std::size_t>& money,
                          std::optional<bool> chosen_thousands) {
  const auto mixed = mixed_code_column(table, money);
  if (!mixed) return;
  const auto& [column, codes] = *mixed;
  decided.currency_column = table.columns[column];
  for (const std::string& code : codes) {
    const auto of_code = [&, column = column](std::size_t row) {
      return code_cell(table.rows[row][column]) == code;
    };
    const MarkTally counted = tally(table, money, of_code);
    decided.of_currency.push_back(
        {code, decide_marks(counted, code, &table, chosen_thousands).marks});
  }
}

}  // namespace

std::optional<bool> thousands_choice(std::string_view value) {
  if (value == kThousandsChoice) return true;
  if (value == kDecimalsChoice) return false;
  return std::nullopt;
}

const base::AmountMarks& MoneyMarks::of_row(const Table& table, std::size_t row) const {
  if (!currency_column || !table.has_column(*currency_column) || row >= table.row_count())
    return marks;
  const auto code = code_cell(table.at(row, *currency_column));
  for (const OfCurrency& each : of_currency) {
    if (code == each.code) return each.marks;
  }
  return marks;
}

MoneyMarks decide_money_marks(const Table& table,
                              const std::vector<std::optional<std::string>>& money_columns,
                              std::optional<bool> chosen_thousands) {
  const std::vector<std::size_t> money = present_columns(table, money_columns);
  MarkTally counted = tally(table, money);
  std::optional<std::string> currency =
      counted.currency ? counted.currency : named_currency(table, money);
  MoneyMarks decided = decide_marks(counted, std::move(currency), &table, chosen_thousands);
  decide_each_currency(decided, table, money, chosen_thousands);
  return decided;
}

MoneyMarks either_way_marks(char mark, std::optional<bool> chosen_thousands) {
  MoneyMarks decided;
  decided.either_way = true;
  decided.either_mark = mark;
  if (chosen_thousands.value_or(true)) {
    decided.marks = grouping(mark);
  } else {
    decided.marks.decimal = mark;
  }
  return decided;
}

MoneyMarks decide_figure_marks(std::span<const std::string_view> figures,
                               const std::optional<std::string>& named_currency,
                               std::optional<bool> chosen_thousands) {
  MarkTally counted;
  for (const std::string_view figure : figures) count_figure(counted, figure);
  return decide_marks(counted, counted.currency ? counted.currency : named_currency, nullptr,
                      chosen_thousands);
}

}  // namespace statements
