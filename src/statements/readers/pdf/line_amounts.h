// The amounts and words of one line of a text statement, as the statement prints them:
// "1,234.56" with the currency sign before it ("$", "S$", "US$", "£", "€", "¥") and a minus
// (or U+2212) or a plus before that, which is the amount's sign and no part of the
// description; or, in a currency without cents, whole figures whose marks group thousands
// ("-23.990", "kr. -4.590", "850.000 CLP", "-700").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/number_text.h"

namespace statements {

struct LineAmount {
  std::size_t begin;  // at the minus or the currency sign printed before the figure
  std::size_t end;
  std::string_view figure;  // "1,234.56", a view of the line
  bool negative = false;
  base::AmountMarks marks{'.'};  // the statement's, the figure is read with

  // The figure without its sign; none when it does not read as a number.
  std::optional<base::Decimal> magnitude() const;
  // With its sign.
  std::optional<base::Decimal> value() const;
};

// How a text statement writes its amounts.
struct LineMarks {
  base::AmountMarks marks{'.'};
  // Whole units, every mark grouping thousands, in place of figures with decimals.
  bool whole = false;
  // The digits after the decimal mark: two, or three in a currency of three (KWD, JOD, TND).
  std::size_t decimals = 2;
  // Every mark stands before exactly three digits and no currency decides: the mark, read
  // as grouping thousands unless the person chose decimals (then with three decimals).
  std::optional<char> either_way;
};

// The marks of a statement, decided from the figures its dated lines end with (`endings`,
// each line's text after its date) and the currency the statement names, as the money
// columns of a table are (amount_marks.h): whole units where the currency has no minor unit
// or where every mark stands before exactly three digits and none before one or two (unless
// `chosen_thousands` is false); three decimals where the currency has three, or where the
// person read such marks as decimals.
LineMarks statement_line_marks(const std::vector<std::string_view>& endings,
                               const std::optional<std::string>& named_currency,
                               std::optional<bool> chosen_thousands = std::nullopt);

// Every amount on the line, left to right. With two decimals ("1,234.56" or "1.234,56"), or
// the three of the statement's currency ("1,234.567" by its decimal mark), never a part of a
// longer figure ("23.99" of "23.990"); a minus or plus is the amount's sign
// only where it stands apart from the word before it: "-6.80", "-$29.99", "+19.99", but not
// the hyphen of "REF-12.00"; so is a minus right after the figure ("42.10-"). In whole units,
// the figures that end the line, with their currency marks, so a number within the
// description ("CUOTA 3") is none.
std::vector<LineAmount> line_amounts(std::string_view line, const LineMarks& marks = {});

// The ISO code of the currency a statement names in brackets ("Saldo (CLP)") or after a
// label ("Moneda: CLP"); none when it names none.
std::optional<std::string> named_statement_currency(const std::vector<std::string>& page_texts);

// The description holds a word that says what the line is about, or a bare number such
// as a cheque's; dates, figures and signs alone ("24-07-2023 S$22,800") say nothing.
bool has_descriptive_word(std::string_view description);

}  // namespace statements
