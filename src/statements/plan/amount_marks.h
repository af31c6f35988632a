// How a statement's money columns write their amounts, settled once from all their cells and
// the currency the file names; the preview and the import read every amount with it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "formats/table.h"

namespace statements {

// The values a person's reading of figures that read either way takes in the pending import
// and the preview's form: "23.990" as 23,990 or as 23.99.
inline constexpr std::string_view kThousandsChoice = "thousands";
inline constexpr std::string_view kDecimalsChoice = "decimals";

// "thousands" gives true, "decimals" false, anything else none.
std::optional<bool> thousands_choice(std::string_view value);

struct MoneyMarks {
  base::AmountMarks marks;
  // The ISO code of the currency the file names: in its amount cells, after the money
  // column's header, or in a column of codes.
  std::optional<std::string> currency;
  // Every mark of the money columns stands before exactly three digits, and neither a
  // currency nor another cell decides: the figures group thousands unless the person
  // chose decimals, and the preview offers the other reading.
  bool either_way = false;
  char either_mark = '.';  // that mark, for the preview's words

  // A column of codes that names the currency of each row, more than one among them ("ISK"
  // beside "EUR"), and the marks of each of its currencies' rows, decided from those rows
  // alone by the same rules; `marks` reads the rows that name none.
  struct OfCurrency {
    std::string code;
    base::AmountMarks marks;
    bool operator==(const OfCurrency&) const = default;
  };
  std::optional<std::string> currency_column;
  std::vector<OfCurrency> of_currency;

  // The marks of one row of `table`: those of its currency where the file names one per row.
  const base::AmountMarks& of_row(const formats::Table& table, std::size_t row) const;
};

// The marks of `money_columns` (the amount, or the debit and credit columns): a currency
// the file names decides by its digits after the decimal mark (none: every mark groups
// thousands; three: a mark before three digits is the decimal mark); else the mark most of
// their cells read only with, else that of the file's balance column; else, when every mark
// reads either way, thousands (or the person's `chosen_thousands`); else a semicolon file's
// decimal comma. Where a column of codes names several currencies, the rows of each are
// decided apart.
MoneyMarks decide_money_marks(const formats::Table& table,
                              const std::vector<std::optional<std::string>>& money_columns,
                              std::optional<bool> chosen_thousands = std::nullopt);

// The marks of figures whose every mark, `mark`, stands before exactly three digits with no
// currency deciding: thousands, unless the person chose decimals (`chosen_thousands`).
MoneyMarks either_way_marks(char mark, std::optional<bool> chosen_thousands);

// The marks of a statement's figures that stand in no table (the amounts of a PDF's text
// lines), by the same rules from all of them and the currency the file names: a figure's own
// code before `named_currency`.
MoneyMarks decide_figure_marks(std::span<const std::string_view> figures,
                               const std::optional<std::string>& named_currency,
                               std::optional<bool> chosen_thousands = std::nullopt);

}  // namespace statements
