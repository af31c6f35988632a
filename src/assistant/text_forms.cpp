/*
 * Turns amounts and dates into fixed English wording. Money holds a currency symbol and passes
 * amounts to core::format_money, with whole built on the double form. The date functions share
 * small private helpers, so long and short forms agree on month names and two-digit days. The
 * numeric functions at the end keep tiny negatives from showing as minus zero.
 */
#include "assistant/text_forms.h"

#include <array>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "core/pages/filters.h"
#include "core/records/user.h"

namespace assistant {

std::string currency_symbol_for(const core::User* user) {
  return user ? core::currency_symbol(user->currency_preference) : "$";
}

std::string Money::operator()(const base::Decimal& amount) const {
  return core::format_money(amount, symbol_, core::MinusSign::AfterSymbol);
}

std::string Money::operator()(double amount) const {
  return core::format_money(amount, symbol_, core::MinusSign::AfterSymbol);
}

std::string Money::whole(double amount) const {
  // Relies on the formatted text ending in a point and two decimals, which the cut of three
  // characters removes. Ties follow the current rounding mode, to even by default: 2.5 gives 2,
  // 3.5 gives 4.
  const std::string text = (*this)(std::nearbyint(amount));
  return text.substr(0, text.size() - 3);
}

namespace {

std::string month_abbreviation(const base::Date& date) {
  return core::month_name(static_cast<int>(static_cast<unsigned>(date.month()))).substr(0, 3);
}

unsigned day_of(const base::Date& date) {
  return static_cast<unsigned>(date.day());
}
int year_of(const base::Date& date) {
  return static_cast<int>(date.year());
}

}  // namespace

std::string long_date(const base::Date& date) {
  return fmt::format("{} {:02}, {}",
                     core::month_name(static_cast<int>(static_cast<unsigned>(date.month()))),
                     day_of(date), year_of(date));
}

std::string short_date(const base::Date& date) {
  return fmt::format("{} {:02}", month_abbreviation(date), day_of(date));
}

std::string month_year(const base::Date& date) {
  return fmt::format("{} {}",
                     core::month_name(static_cast<int>(static_cast<unsigned>(date.month()))),
                     year_of(date));
}

std::string short_month_year(const base::Date& date) {
  return fmt::format("{} {}", month_abbreviation(date), year_of(date));
}

std::string short_month(const base::Date& date) {
  return month_abbreviation(date);
}

std::string short_long_date(const base::Date& date) {
  return fmt::format("{}, {}", short_date(date), year_of(date));
}

std::string record_date(const std::optional<base::Date>& date) {
  return date ? short_long_date(*date) : "not set";
}

double cents_or_zero(double value) {
  // Half a cent is the limit: -0.004 becomes 0.0, while -0.006 passes unchanged.
  return std::abs(value) < 0.005 ? 0.0 : value;
}

std::string fixed(double value, int places) {
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", places, value);
  std::string text = buffer.data();
  // Drops a sign followed by zeros alone: -0.004 at two places prints as -0.00 and becomes 0.00,
  // while -0.01 keeps its sign.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace assistant
