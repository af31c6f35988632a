/*
 * Checks the text helpers the pages use for numbers, money, currencies, months and file sizes.
 * Most cases sit in tables of input and expected text, and a failing loop prints the input it was
 * on. The decimal and floating forms are tested apart, because a value such as 2.675 is exact as a
 * decimal and slightly smaller as a double.
 */
#include "core/pages/filters.h"

#include <gtest/gtest.h>

namespace {

// Exact ties go to the even cent: 0.125 lies halfway between 0.12 and 0.13 and gives 0.12, while
// 0.135 gives 0.14. Rounding comes before grouping, so 999.995 gains a thousands comma, and a
// negative that rounds to zero loses its minus sign.
TEST(FormatNumber, GroupsThousandsAndRoundsHalfToEven) {
  const struct {
    const char* value;
    const char* expected;
  } cases[] = {
      {"0", "0.00"},
      {"1234.5", "1,234.50"},
      {"1500000", "1,500,000.00"},
      {"-1234.567", "-1,234.57"},
      {"0.125", "0.12"},
      {"0.135", "0.14"},
      {"999.995", "1,000.00"},
      {"-0.001", "0.00"},
      {"12", "12.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::format_number(*base::Decimal::parse(c.value)), c.expected) << c.value;
  }
}

TEST(FormatNumber, FloatingValuesRoundOnTheirExactBinaryValue) {
  EXPECT_EQ(core::format_number(1234.5), "1,234.50");
  EXPECT_EQ(core::format_number(2.675), "2.67");  // 2.67499999... in binary
  EXPECT_EQ(core::format_number(-1500000.0), "-1,500,000.00");
  EXPECT_EQ(core::format_number(-0.001), "0.00");
}

// The pages round half-up to cents and put the minus sign first; the texts the assistant is
// told and the year-end summary round the exact amount and put it after the symbol.
TEST(FormatMoney, TheMinusSignBeforeOrAfterTheSymbol) {
  using core::MinusSign;
  const struct {
    const char* amount;
    MinusSign minus;
    const char* text;
  } cases[] = {{"0", MinusSign::BeforeSymbol, "$0.00"},
               {"-1234.56", MinusSign::BeforeSymbol, "-$1,234.56"},
               {"0.125", MinusSign::BeforeSymbol, "$0.13"},
               {"-0.001", MinusSign::BeforeSymbol, "$0.00"},
               {"0", MinusSign::AfterSymbol, "$0.00"},
               {"-1234.56", MinusSign::AfterSymbol, "$-1,234.56"},
               {"1234567.8", MinusSign::AfterSymbol, "$1,234,567.80"},
               {"999.995", MinusSign::AfterSymbol, "$1,000.00"},
               {"0.125", MinusSign::AfterSymbol, "$0.12"}};
  // The choice of sign position also picks the rounding: 0.125 reads $0.13 with the sign before
  // the symbol and $0.12 with it after.
  for (const auto& c : cases) {
    EXPECT_EQ(core::format_money(*base::Decimal::parse(c.amount), "$", c.minus), c.text)
        << c.amount;
  }
  EXPECT_EQ(core::format_money(-12.0, "€", MinusSign::AfterSymbol), "€-12.00");
  EXPECT_EQ(core::format_money(-0.001, "$"), "$0.00");
}

TEST(Filters, CurrencyMonthAndDays) {
  EXPECT_EQ(core::currency_symbol("USD"), "$");
  EXPECT_EQ(core::currency_symbol("EUR"), "€");
  EXPECT_EQ(core::currency_symbol("GBP"), "£");
  // A code without a symbol of its own, and an empty one, fall back to the dollar sign.
  EXPECT_EQ(core::currency_symbol("JPY"), "$");
  EXPECT_EQ(core::currency_symbol(""), "$");
  EXPECT_EQ(core::month_name(1), "January");
  EXPECT_EQ(core::month_name("12"), "December");
  // A month outside the calendar gives empty text instead of an error.
  EXPECT_EQ(core::month_name(0), "");
  EXPECT_EQ(core::get_days_in_month(2024, 2), 29);
  EXPECT_EQ(core::get_days_in_month("2023", "2"), 28);
  EXPECT_EQ(core::get_days_in_month(2023, 12), 31);
}

// Units step by 1024 and stop at GB, so 5 TB reads as 5120.0 GB. The unit is picked after rounding
// to one decimal.
TEST(Filters, FileSizesInTheUnitTheyAreReadIn) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},          {1, "1 byte"},
      {1023, "1023 bytes"},    {1024, "1.0 KB"},
      {95'978'598, "91.5 MB"}, {1'048'525, "1.0 MB"},  // 1023.95 KB reads as the next unit
      {3ull << 30, "3.0 GB"},  {5ull << 40, "5120.0 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(core::format_size(bytes), text) << bytes;
}

}  // namespace
