#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"

// Small text helpers shared by the import row rules.
namespace statements {

// Unicode white space trimmed at both ends.
std::string_view trim_text(std::string_view text);
// ASCII letters lower- or upper-cased; other bytes are kept.
std::string lower_ascii(std::string_view text);
std::string upper_ascii(std::string_view text);

// The value of `text` read the way an ordinary text-to-float conversion reads it:
// surrounding blanks, a sign, digits with single underscores between them, a
// fraction, an exponent, and the words inf, infinity and nan in any letter case.
// None when the whole text is not such a number. Overflow gives an infinity.
std::optional<double> read_float(std::string_view text);

// The same grammar read exactly: none also for infinities, NaN and numbers that do
// not fit a Decimal, because such values are never amounts.
std::optional<base::Decimal> read_decimal(std::string_view text);

// `text` with every occurrence of `ch` removed.
std::string without_char(std::string_view text, char ch);

}  // namespace statements
