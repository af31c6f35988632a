/*
 * Brings decimals to cents under three different rounding rules and words amounts and durations
 * for sentences.
 */
#include "reports/calculators/number_words.h"

#include "base/plural.h"

namespace reports::calculators {

const Decimal28 TWO_PLACES = Decimal28::from_text("0.01");

// Differs from show() on an exact half cent: 0.125 becomes 0.13 here and 0.12 there.
Decimal28 round_cents(const Decimal28& value) {
  return value.quantize(-2, Rounding::HalfUp);
}

Decimal28 round_up_cents(const Decimal28& value) {
  return value.quantize(-2, Rounding::Ceiling);
}

std::string show(const Decimal28& value) {
  return value.quantize(-2, Rounding::HalfEven).to_string();
}

std::string money_text(const Decimal28& value, const core::MoneyFormat& money) {
  return money(base::Decimal(show(value)));
}

std::string duration_text(std::int64_t months, std::string_view joiner) {
  // 27 months split into 2 years and a rest of 3; a rest of 0 drops the months part.
  const std::int64_t years = months / 12;
  const std::int64_t rest = months % 12;
  if (years == 0) return base::count_of(rest, "month");
  if (rest == 0) return base::count_of(years, "year");
  return base::count_of(years, "year") + std::string(joiner) + base::count_of(rest, "month");
}

}  // namespace reports::calculators
