/*
 * Turns typed text into an amount in whole cents, or into a message that says why it cannot.
 * read_money_input trims the text, stops at once when nothing but blanks or currency signs is
 * left, parses through read_amount_text, and only then rounds and checks the range. Both range
 * helpers measure against MAX_AMOUNT_CENTS.
 */
#include "core/pages/money_input.h"

#include <algorithm>

#include "base/number_text.h"
#include "base/text.h"

namespace core {
namespace {

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A typed decimal comma with a single digit after it ("12,5"): more likely a slip than 12.50.
bool single_digit_decimal_comma(std::string_view text) {
  const auto comma = text.rfind(',');
  // Equal first and last positions mean exactly one comma, so "1,234,5" is not judged here.
  if (comma == std::string_view::npos || text.find(',') != comma) return false;
  const std::string_view after = text.substr(comma + 1);
  return std::count_if(after.begin(), after.end(), [](char c) { return c >= '0' && c <= '9'; }) ==
         1;
}

// Blanks and currency signs alone ("$") are no amount typed at all.
bool holds_nothing_typed(std::string_view text) {
  // Steps by whole marks because the euro sign is three bytes and the pound sign two. An empty
  // text never enters the loop and counts as nothing typed.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::string_view rest = text.substr(pos);
    std::size_t skip = 0;
    for (const std::string_view mark : {" ", "$", "\xE2\x82\xAC", "\xC2\xA3"}) {
      if (rest.starts_with(mark)) skip = mark.size();
    }
    if (skip == 0) return false;
    pos += skip;
  }
  return true;
}

}  // namespace

bool amount_in_range(const base::Decimal& amount) {
  return amount.abs() <= base::Decimal::from_cents(MAX_AMOUNT_CENTS);
}

base::Decimal clamp_to_amount_range(const base::Decimal& amount) {
  if (amount_in_range(amount)) return amount;
  const auto bound = base::Decimal::from_cents(MAX_AMOUNT_CENTS);
  return amount.is_negative() ? -bound : bound;
}

std::optional<base::Decimal> read_amount_text(std::string_view text) {
  const auto read = base::read_amount(text, {}, base::AmountGrammar::Typed);
  if (!read) return std::nullopt;
  return read->value;
}

MoneyInput read_money_input(std::string_view typed) {
  const std::string_view text = base::trim(typed);
  if (holds_nothing_typed(text)) return {std::nullopt, "Enter an amount."};
  const auto value = read_amount_text(text);
  if (!value || single_digit_decimal_comma(text)) {
    return {std::nullopt, quoted(text) + " is not an amount. Type it like 1,234.56 or -12.50."};
  }
  // Rounding comes before the range check: 99,999,999.995 becomes 100,000,000.00 and is refused,
  // while 99,999,999.994 still fits.
  const auto cents = value->quantize_cents();
  if (!amount_in_range(cents)) return {std::nullopt, std::string(AMOUNT_RANGE_ERROR)};
  return {cents, {}};
}

}  // namespace core
