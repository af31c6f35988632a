// Which way a statement writes its numeric dates (day or month first), read from its date
// column and, where the dates read either way, from the file's other conventions; and which
// of several printed dates is the transaction's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "statements/plan/amount_marks.h"

namespace statements {

// The values a person's choice of reading takes in the pending import and the preview's form.
inline constexpr std::string_view kDayFirstChoice = "day_first";
inline constexpr std::string_view kMonthFirstChoice = "month_first";

// "day_first" gives true, "month_first" false, anything else none.
std::optional<bool> day_first_choice(std::string_view value);

struct DateOrder {
  // The reading the dates themselves force: day-first as soon as one first number is above
  // 12, else month-first when one second number is; none when every date reads either way.
  std::optional<bool> forced_day_first;
  // Some numeric date has both numbers at 12 or below (03/04/2024).
  bool ambiguous_dates = false;
  // What in the file points day-first ("its amounts use a decimal comma"); empty when
  // nothing does, and the dates are then read month-first.
  std::string day_first_sign;

  // Every numeric date of the file reads both ways: the person may choose.
  bool either_way() const { return !forced_day_first && ambiguous_dates; }
  // The reading the file's conventions give when its dates do not decide.
  bool default_day_first() const { return !day_first_sign.empty(); }
  // The reading used: the forced one, else the person's choice, else the default.
  bool day_first(std::optional<bool> chosen = std::nullopt) const {
    if (forced_day_first) return *forced_day_first;
    return chosen.value_or(default_day_first());
  }
};

// Reads the date column's numeric dates ("d/m/y", "d-m-y", "d.m.y") and, for the default, the
// file's conventions: a decimal comma in its money columns (the amount, or the debit and credit
// columns, whose marks are `money_marks`), a currency of the countries that write the day first
// in those cells, a currency column or the headers, or dates written with dots.
DateOrder sniff_date_order(const formats::Table& table, std::size_t date_column,
                           const std::vector<std::optional<std::string>>& money_columns,
                           const MoneyMarks& money_marks);

// Of the headers that name a date, the transaction's or operation's date before the booking
// or posting date, and that before the value date; the first in file order among equals.
// None when fewer than two headers name a date (the caller's own choice then stands).
std::optional<std::string> preferred_date_column(const std::vector<std::string>& headers);

// The phrases of a line of column names that name a date, left to right, each the longest
// that does at its word ("Date opération Date valeur Libellé" gives "Date opération" and
// "Date valeur"); none unless one names a kind of date (a line of plain "date"s, such as
// "Statement date Payment due date", sums a statement up).
std::vector<std::string> date_phrases(std::string_view line);

// The headers other than `used` that name a date, in file order.
std::vector<std::string> other_date_columns(const std::vector<std::string>& headers,
                                            std::string_view used);

}  // namespace statements
