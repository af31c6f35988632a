#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/decimal.h"

// Numbers written as text the way an ordinary text-to-float conversion reads them; the
// statement readers and the money fields of the forms share this grammar.
namespace base {

// Surrounding blanks, a sign, digits with single underscores between them, a fraction,
// an exponent, and the words inf, infinity and nan in any letter case. None when the
// whole text is not such a number. Overflow gives an infinity.
std::optional<double> read_float(std::string_view text);

// The same grammar read exactly: none also for infinities, NaN and numbers that do not
// fit a Decimal, because such values are never amounts.
std::optional<Decimal> read_decimal(std::string_view text);

// A currency written beside an amount: an ISO 4217 code that ICU knows ("USD", "chf") or
// one of the world's symbols and local abbreviations ("$", "€", "R$", "kr", "Fr.", "zł").
bool is_currency_mark(std::string_view text);

// Which marks an amount may carry.
enum class AmountGrammar {
  // Statement cells: a sign before or after, parentheses, a currency symbol or ISO code
  // before or after (joined or spaced), a trailing "CR"/"DR" or "C"/"D", and thousands
  // grouped by ".", ",", "'", "’", blanks, in threes or in the Indian 2-2-3.
  Statement,
  // What a person types in a form: a sign, parentheses, "$", "€" or "£", and thousands
  // grouped by "," (or "." before a decimal comma) in threes; blanks anywhere are dropped.
  Typed,
};

// The direction mark an amount carries after its figure.
enum class AmountMark { None, Credit, Debit };

struct AmountText {
  Decimal value;  // signed by its minus, parentheses or trailing minus; marks left aside
  AmountMark mark = AmountMark::None;
};

// '.' or ',' when the figure in `text` reads only with that decimal mark ("1,234.56",
// "61,98", "1.234.567", "0,125"); none when it reads either way ("1,234", "1.234") or
// holds no figure.
std::optional<char> decimal_mark_of(std::string_view text);

// The decimal mark of a column: the one most of its cells read only with; none when no
// cell decides, or as many decide each way.
std::optional<char> decimal_mark_of_column(std::span<const std::string_view> texts);

// The amount a text holds with `decimal` as its decimal mark, the other marks grouping
// thousands; with none, each figure takes the mark it reads only with, and a figure that
// reads either way takes '.'. None when the text is no amount, or not one in that mark.
std::optional<AmountText> read_amount(std::string_view text,
                                      std::optional<char> decimal = std::nullopt,
                                      AmountGrammar grammar = AmountGrammar::Statement);

}  // namespace base
