/*
 * Drives the money reader with tables of typed text. An accepted text must come back as a decimal
 * with two places, and a refused one must carry the exact message shown to the user. A further
 * test covers the range check and the clamp, which work on decimals that are already parsed.
 */
#include "core/pages/money_input.h"

#include <gtest/gtest.h>

namespace {

// Halves round away from zero: 12.345 becomes 12.35 and -0.005 becomes -0.01, while 12.344 drops
// to 12.34. With both separators present the later one marks the cents, so 1.234,56 is 1234.56. A
// minus may stand before or after the currency sign, and parentheses also mean negative.
TEST(ReadMoneyInput, ReadsWhatPeopleTypeToTheCent) {
  const struct {
    const char* typed;
    const char* cents;
  } cases[] = {
      {"1,200.00", "1200.00"},
      {"1200", "1200.00"},
      {" 12.345 ", "12.35"},
      {"12.344", "12.34"},
      {"-5", "-5.00"},
      {"+7.5", "7.50"},
      {"$1,234.56", "1234.56"},
      {"-$1,234.56", "-1234.56"},
      {"$-89.35", "-89.35"},
      {"(12.50)", "-12.50"},
      {"\xE2\x82\xAC"
       "12,50",
       "12.50"},
      {"\xC2\xA3"
       "50.00",
       "50.00"},
      {"1.234,56", "1234.56"},
      {"61,98", "61.98"},
      {"1 200,00", "1200.00"},
      {"1,234,567.891", "1234567.89"},
      {"-0.005", "-0.01"},
      {"99,999,999.99", "99999999.99"},
      {"-99999999.99", "-99999999.99"},
  };
  for (const auto& c : cases) {
    const auto read = core::read_money_input(c.typed);
    // Stops the test here on a refusal, because the next lines dereference the result.
    ASSERT_TRUE(read) << c.typed << ": " << read.error;
    EXPECT_EQ(read->to_string(), c.cents) << c.typed;
    EXPECT_EQ(read->scale(), 2) << c.typed;
  }
}

// The range applies to the rounded amount: 99999999.995 would round to 100000000.00 and is
// refused. Text such as -1e9 does read as a number, so it gets the range message and not the one
// that quotes the input.
TEST(ReadMoneyInput, RefusesWhatDoesNotReadWithAMessage) {
  const struct {
    const char* typed;
    const char* error;
  } cases[] = {
      {"", "Enter an amount."},
      {"   ", "Enter an amount."},
      {"$", "Enter an amount."},
      {"abc", "\"abc\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"12,5", "\"12,5\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"1,2345.00", "\"1,2345.00\" is not an amount. Type it like 1,234.56 or -12.50."},
      {",100", "\",100\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"nan", "\"nan\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"inf", "\"inf\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"12.50.3", "\"12.50.3\" is not an amount. Type it like 1,234.56 or -12.50."},
      {"100000000", "Amounts must be between -99,999,999.99 and 99,999,999.99."},
      {"99999999.995", "Amounts must be between -99,999,999.99 and 99,999,999.99."},
      {"99999999999999999999.999", "Amounts must be between -99,999,999.99 and 99,999,999.99."},
      {"-1e9", "Amounts must be between -99,999,999.99 and 99,999,999.99."},
  };
  for (const auto& c : cases) {
    const auto read = core::read_money_input(c.typed);
    EXPECT_FALSE(read) << c.typed;
    EXPECT_EQ(read.error, c.error) << c.typed;
  }
}

TEST(AmountRange, ClampsWhatAnOldDatabaseMayHold) {
  EXPECT_TRUE(core::amount_in_range(base::Decimal("-99999999.99")));
  EXPECT_FALSE(core::amount_in_range(base::Decimal("100000000")));
  EXPECT_EQ(core::clamp_to_amount_range(base::Decimal("1e20")), base::Decimal("99999999.99"));
  EXPECT_EQ(core::clamp_to_amount_range(base::Decimal("-1e20")), base::Decimal("-99999999.99"));
  // A value inside the range comes back as it was, without being moved to a limit.
  EXPECT_EQ(core::clamp_to_amount_range(base::Decimal("12.5")), base::Decimal("12.5"));
}

}  // namespace
