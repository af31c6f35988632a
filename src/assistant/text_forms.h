#pragma once
// Text forms shared by everything the assistant is told: money in the person's currency
// symbol with the minus sign after the symbol, and dates with English month names.

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/dates.h"
#include "base/decimal.h"

namespace core {
struct User;
}

namespace assistant {

// "$", "€" or "£" from the signed-in person's currency preference; "$" without one.
std::string currency_symbol_for(const core::User* user);

class Money {
 public:
  explicit Money(std::string symbol = "$") : symbol_(std::move(symbol)) {}
  const std::string& symbol() const { return symbol_; }

  // "$1,234.50", "$-12.00"; a figure that rounds to zero is written "$0.00", never "$-0.00".
  std::string operator()(const base::Decimal& amount) const;
  std::string operator()(double amount) const;
  // "$1,235": rounded to the whole unit.
  std::string whole(double amount) const;

 private:
  std::string symbol_;
};

std::string long_date(const base::Date& date);         // March 05, 2026
std::string short_date(const base::Date& date);        // Mar 05
std::string month_year(const base::Date& date);        // March 2026
std::string short_month_year(const base::Date& date);  // Mar 2026
std::string short_month(const base::Date& date);       // Mar
std::string short_long_date(const base::Date& date);   // Mar 05, 2026
// A record's date: "not set" when there is none.
std::string record_date(const std::optional<base::Date>& date);

// A floating-point sum that rounds to 0.00 is zero: its sign decides no wording ("+", "OVER").
double cents_or_zero(double value);

// A number with `places` decimals, rounded half to even on the exact binary value.
std::string fixed(double value, int places);

}  // namespace assistant
