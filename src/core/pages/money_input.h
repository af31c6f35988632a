#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"

// Reading money that a person types. The forms read it with the program's one amount
// reader (base::read_amount) in its typed grammar, so "1,200.00", "$-89.35", "(12.50)" and
// "61,98" mean the same in every form and in a statement cell.
namespace core {

// Every stored amount fits the NUMERIC(10,2) columns: at most this in either direction.
inline constexpr std::int64_t MAX_AMOUNT_CENTS = 9'999'999'999;
inline constexpr std::string_view AMOUNT_RANGE_ERROR =
    "Amounts must be between -99,999,999.99 and 99,999,999.99.";

bool amount_in_range(const base::Decimal& amount);
// The amount pulled into the column range, for figures read from a database that an
// earlier version let hold anything.
base::Decimal clamp_to_amount_range(const base::Decimal& amount);

// The signed amount a typed text holds, unrounded, or none when it holds no number.
// Accepts "(12.50)", "-$1,234.56", "$-89.35", "£50.00" and "−5,00" (U+2212). One or two digits
// after the only comma make a decimal comma ("61,98", "-10,7", "1.234,5"), since a thousands
// group always has three digits ("1,234" is 1234); a comma that is neither is no number,
// never a changed figure. Blanks are dropped ("1 234,56"); infinities and NaN are no number.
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

// Beyond read_amount_text, a typed decimal comma needs two digits: "12,5" is refused as
// more likely a slip than 12.50.
MoneyInput read_money_input(std::string_view text);

}  // namespace core
