#pragma once
// The calculators' three ways of bringing a number to cents, and their time texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/pages/filters.h"
#include "reports/calculators/decimal28.h"

namespace reports::calculators {

// The cent.
extern const Decimal28 TWO_PLACES;

// "Round": half-up to the cent, the rule inside schedules.
Decimal28 round_cents(const Decimal28& value);
// "Round up": toward positive infinity to the cent.
Decimal28 round_up_cents(const Decimal28& value);
// "Show": exactly two places, half to even ("1234.50").
std::string show(const Decimal28& value);
// Money inside a sentence, as every page shows money: the person's symbol, thousands commas and
// two places ("$4,500.00"), shown as above.
std::string money_text(const Decimal28& value, const core::MoneyFormat& money);

// Whole years, then the remaining months after `joiner` when there are any; the months alone
// under a year ("1 year and 3 months", "2 years", "0 months").
std::string duration_text(std::int64_t months, std::string_view joiner = " and ");

}  // namespace reports::calculators
