#pragma once

#include <optional>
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

}  // namespace base
