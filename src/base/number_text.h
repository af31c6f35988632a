#pragma once

#include <optional>
#include <span>
#include <string>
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
  // before or after (joined or spaced), a trailing "CR"/"DR"/"DB" or "C"/"D", and thousands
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

// What a figure says of its decimal mark: the mark it reads only with ("1,234.56", "61,98",
// "1.234.567", "0,125"), or the one mark of a figure that reads either way because three
// digits follow it ("1,234", "23.990"); neither for a figure without a mark.
struct FigureMarks {
  std::optional<char> only;
  std::optional<char> either;
};
FigureMarks figure_marks_of(std::string_view text);

// '.' or ',' when the figure in `text` reads only with that decimal mark; none when it reads
// either way or holds no figure (figure_marks_of).
std::optional<char> decimal_mark_of(std::string_view text);

// The decimal mark of a column: the one most of its cells read only with; none when no
// cell decides, or as many decide each way.
std::optional<char> decimal_mark_of_column(std::span<const std::string_view> texts);

// How a column writes its amounts, settled once from all its cells: how a figure that reads
// either way is read. A figure that reads only one way is always read that way.
struct AmountMarks {
  // The column's decimal mark; none reads such figures with the point.
  std::optional<char> decimal;
  // Such figures group thousands, whichever their mark ("23.990" and "1,500" in a currency
  // without cents).
  bool group_either_way = false;
};

// The amount a text holds, its figure read with `marks`, the marks that are not its decimal
// mark grouping thousands. None when the text is no amount.
std::optional<AmountText> read_amount(std::string_view text, const AmountMarks& marks = {},
                                      AmountGrammar grammar = AmountGrammar::Statement);

// The ISO 4217 code (upper case) an amount text carries before or after its figure ("CLP
// -23.990", "7.00USD"); none when it carries none.
std::optional<std::string> currency_code_of(std::string_view text);

// The digits after the decimal mark of a currency by its ISO code (ICU): 0 for CLP, ISK or
// JPY, 3 for KWD, 2 for most; none for a code ICU does not know.
std::optional<int> currency_fraction_digits(std::string_view code);

}  // namespace base
