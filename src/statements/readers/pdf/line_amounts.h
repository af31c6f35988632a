// The amounts and words of one line of a text statement, as the statement prints them:
// "1,234.56" with the currency sign before it ("$", "S$", "US$", "£", "€", "¥") and a minus
// (or U+2212) or a plus before that, which is the amount's sign and no part of the
// description.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/decimal.h"

namespace statements {

struct LineAmount {
  std::size_t begin;  // at the minus or the currency sign printed before the figure
  std::size_t end;
  std::string_view figure;  // "1,234.56", a view of the line
  bool negative = false;

  // The figure without its sign; none when it does not read as a number.
  std::optional<base::Decimal> magnitude() const;
  // With its sign.
  std::optional<base::Decimal> value() const;
};

// Every amount with two decimals on the line ("1,234.56" or "1.234,56"), left to right; never
// a part of a longer figure ("23.99" of "23.990"). A minus or plus is the amount's sign only
// where it stands apart from the word before it: "-6.80", "-$29.99", "+19.99", but not the
// hyphen of "REF-12.00"; so is a minus right after the figure ("42.10-").
std::vector<LineAmount> line_amounts(std::string_view line);

// The description holds a word that says what the line is about, or a bare number such
// as a cheque's; dates, figures and signs alone ("24-07-2023 S$22,800") say nothing.
bool has_descriptive_word(std::string_view description);

}  // namespace statements
