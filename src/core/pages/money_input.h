#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"

// Reading money that a person types or a statement cell holds. Every form field that
// takes an amount and every statement importer reads it here, so "1,200.00", "$-89.35",
// "(12.50)" and "61,98" mean the same everywhere.
namespace core {

// Every stored amount fits the NUMERIC(10,2) columns: at most this in either direction.
inline constexpr std::int64_t MAX_AMOUNT_CENTS = 9'999'999'999;
inline constexpr std::string_view AMOUNT_RANGE_ERROR =
    "Amounts must be between -99,999,999.99 and 99,999,999.99.";

bool amount_in_range(const base::Decimal& amount);
// The amount pulled into the column range, for figures read from a database that an
// earlier version let hold anything.
base::Decimal clamp_to_amount_range(const base::Decimal& amount);

// The signed amount a text holds, unrounded, or none when it holds no number. Accepts
// "(12.50)", "-$1,234.56", "$-89.35", "1.234,56" and "61,98" (decimal comma), "£50.00";
// a sign or currency sign at either end never changes how the separators read ("+50,00",
// "50,00-"); infinities and NaN are no number.
std::optional<base::Decimal> read_amount_text(std::string_view text);

// A typed amount: read as above, rounded half-up to cents and within the column range;
// otherwise `error` says why, in words fit for a flash message.
struct MoneyInput {
  std::optional<base::Decimal> amount;
  std::string error;

  explicit operator bool() const { return amount.has_value(); }
  const base::Decimal& operator*() const { return *amount; }
  const base::Decimal* operator->() const { return &*amount; }
};

// Beyond read_amount_text, blanks inside the number are ignored ("1 200,00") and a comma
// that is not a decimal comma must separate groups of three digits, so "12,5" is refused
// rather than read as 125.
MoneyInput read_money_input(std::string_view text);

}  // namespace core
