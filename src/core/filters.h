#pragma once
// Formatting helpers that every page uses on its numbers and dates.

#include <string>
#include <string_view>

#include "base/decimal.h"

namespace core {

// "1,234.50": thousands commas, exactly two decimals, rounded half to even on the exact value.
std::string format_number(const base::Decimal& value);
std::string format_number(double value);

// "$", "€" or "£"; every other code (and the empty one) gives "$".
std::string currency_symbol(std::string_view code);

// 1 -> "January" ... 12 -> "December"; 0 and anything else -> "".
std::string month_name(int month);
std::string month_name(std::string_view month);

// Days in the month, leap years included; 0 when the month is not 1..12 or a text is not a number.
int get_days_in_month(int year, int month);
int get_days_in_month(std::string_view year, std::string_view month);

}  // namespace core
