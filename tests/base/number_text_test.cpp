/*
 * Pins down how the amounts found in statements or typed by hand become decimal values. Tables of
 * texts go through read_amount, and the result is compared as text, so the number of decimals
 * counts as well as the value. Further tables cover what decides an ambiguous figure: the decimal
 * mark of a figure or of a whole column, and the currency an amount carries. A text without an
 * acceptable reading must give an empty optional, not a best guess.
 */
#include "base/number_text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

// Keeps only the value and drops the direction mark. Because the value comes back as text, "7.00"
// and "7" would differ here although they are equal as numbers.
std::optional<std::string> read(std::string_view text, std::optional<char> decimal,
                                bool group_either_way = false) {
  const auto amount = read_amount(text, {decimal, group_either_way});
  if (!amount) return std::nullopt;
  return amount->value.to_string();
}

// The statement grammar: a figure in a column whose decimal mark is `decimal` (none: the
// figure decides, "1,234" and "1.234" taking the point).
TEST(ReadAmount, StatementCellsInEachDecimalMark) {
  const struct {
    const char* text;
    // The column's mark settles only figures that fit both readings: "1,234" is 1234 with none or
    // a point, and 1.234 with a comma. "1 234,567" shows the limit: the space already groups, so
    // the comma can only be decimal, and a point column refuses the figure.
    std::optional<char> decimal;
    // Empty where the text must be refused.
    std::optional<const char*> value;
  } cases[] = {
      // Currency symbols and ISO codes before or after, joined or spaced.
      {"7.00USD", std::nullopt, "7.00"},
      {"USD 7.00", std::nullopt, "7.00"},
      {"usd 7.00", std::nullopt, "7.00"},
      {"CHF 1'350.00", std::nullopt, "1350.00"},
      {"CHF 1\xE2\x80\x99"
       "350.00",
       std::nullopt, "1350.00"},
      {"Fr. 12.50", std::nullopt, "12.50"},
      {"12,50 \xE2\x82\xAC", std::nullopt, "12.50"},
      {"kr 100,00", std::nullopt, "100.00"},
      {"\xC2\xA5"
       "3,086",
       std::nullopt, "3086"},
      {"R$ 10,00", std::nullopt, "10.00"},
      {"-1 234,56 z\xC5\x82", std::nullopt, "-1234.56"},
      {"1\xE2\x80\xAF"
       "234,56",
       std::nullopt, "1234.56"},
      // Signs before or after, parentheses, the Unicode minus.
      {"(1,234.56)", std::nullopt, "-1234.56"},
      {"1.234,56-", std::nullopt, "-1234.56"},
      {"\xE2\x88\x92"
       "5,00",
       std::nullopt, "-5.00"},
      {"$ -4.50", std::nullopt, "-4.50"},
      // A dash after the decimal mark stands for no cents, not for a minus.
      {"2.500,-", std::nullopt, "2500"},
      {"-800,--", std::nullopt, "-800"},
      {"CHF 50.\xE2\x80\x93", std::nullopt, "50"},
      {"50-", std::nullopt, "-50"},
      // The Indian grouping, and Western threes.
      {"\xE2\x82\xB9"
       "1,23,45,678.90",
       std::nullopt, "12345678.90"},
      {"1,234,567.89", std::nullopt, "1234567.89"},
      {"1,23,456.00", '.', "123456.00"},
      {"1,23,456.00", ',', "123456.00"},
      // Signs and symbols as banks put them together.
      {"-R$ 1.234,56", std::nullopt, "-1234.56"},
      {"kr -100,00", ',', "-100.00"},
      {"\xEF\xBF\xA5"
       "250,000",
       '.', "250000"},
      {"5 000,00 PLN", ',', "5000.00"},
      {"CHF 10'650.00", '.', "10650.00"},
      {"1.234.567", std::nullopt, "1234567"},
      // One figure, both readings: the column decides.
      {"1,234", std::nullopt, "1234"},
      {"1,234", '.', "1234"},
      {"1,234", ',', "1.234"},
      {"1.234", std::nullopt, "1.234"},
      {"1.234", '.', "1.234"},
      {"1.234", ',', "1234"},
      {"1 234,567", ',', "1234.567"},
      {"1 234,567", '.', std::nullopt},
      // A figure that reads one way only is read that way, whatever the column's mark.
      {"12.50", ',', "12.50"},
      {"61,98", '.', "61.98"},
      {"-61,98", '.', "-61.98"},
      {"1,234.56", ',', "1234.56"},
      {"1.234,56", '.', "1234.56"},
      {"0.125", ',', "0.125"},
      // Neither reading fits.
      {"1'350.00.00", std::nullopt, std::nullopt},
      {"1,2345", std::nullopt, std::nullopt},
      {"12,34,56", std::nullopt, std::nullopt},
      {"1.23,45", std::nullopt, std::nullopt},
      {"12 34", std::nullopt, std::nullopt},
      {"1'2'3", std::nullopt, std::nullopt},
      {"USD", std::nullopt, std::nullopt},
      {"12 apples", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // A refusal is compared like a value, so a text that should be refused but reads as some number
  // fails too.
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text, c.decimal),
              c.value ? std::optional<std::string>(*c.value) : std::nullopt)
        << c.text << " with " << (c.decimal ? std::string(1, *c.decimal) : "none");
  }
}

// A column whose figures group thousands whichever mark reads either way (a currency without
// cents): "23.990" and "1,500" are whole; a figure that reads one way keeps its reading.
TEST(ReadAmount, FiguresThatReadEitherWayGroupThousandsWhereTheColumnSaysSo) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"-23.990", "-23990"},   {"850.000", "850000"}, {"1,500", "1500"},
      {"kr. -4.590", "-4590"}, {"-700", "-700"},      {"1.234.567", "1234567"},
      {"12.50", "12.50"},      {"0.125", "0.125"},    {"23.990 CLP", "23990"},
  };
  // The comma is passed as the decimal mark to show that the flag outranks it: "1,500" would be
  // 1.500 by the column alone and is 1500 here. "12.50" keeps its cents, since two digits cannot
  // be a group of thousands.
  for (const auto& c : cases) EXPECT_EQ(read(c.text, ',', true), c.value) << c.text;
  // The counterpart without the flag: the same text takes the point as its decimal mark.
  EXPECT_EQ(read("-23.990", std::nullopt), "-23.990");
}

// Parentheses and currency marks stand once on each side of the figure, in a cell and in a
// form alike.
TEST(ReadAmount, RepeatedMarksAreNoAmount) {
  const struct {
    // A std::string, not a literal, because the longest texts are built at run time. With 100,000
    // parentheses a side, a reader that called itself once for each of them could run out of stack
    // before refusing.
    std::string text;
    // One mark a side is the limit: "$1.00$" reads, "1.00$$" does not. Minus signs do not cancel
    // out, so "(-1.00)" and "--1.00" are both -1.00.
    std::optional<const char*> value;
  } cases[] = {
      {"($1.00)", "-1.00"},
      {"$-1.00", "-1.00"},
      {"-$1.00", "-1.00"},
      {"(-1.00)", "-1.00"},
      {"+1.00", "1.00"},
      {std::string(100000, '(') + "1.00" + std::string(100000, ')'), std::nullopt},
      {"((1.00))", std::nullopt},
      {std::string(10000, '$') + "1.00", std::nullopt},
      {"1.00$$", std::nullopt},
      {"$1.00$", "1.00"},
      {"--1.00", "-1.00"},
  };
  // Both grammars must agree on the whole table; a difference between them shows up in the message
  // as "typed" or "in a cell".
  for (const auto grammar : {AmountGrammar::Statement, AmountGrammar::Typed}) {
    for (const auto& c : cases) {
      const auto amount = read_amount(c.text, {}, grammar);
      // Only the first 12 characters go into the message, as a failing text may be 200,004
      // characters long.
      EXPECT_EQ(amount ? std::optional<std::string>(amount->value.to_string()) : std::nullopt,
                c.value ? std::optional<std::string>(*c.value) : std::nullopt)
          << c.text.substr(0, 12) << (grammar == AmountGrammar::Typed ? " typed" : " in a cell");
    }
  }
}

TEST(ReadAmount, DirectionMarksStandApartFromTheSign) {
  const struct {
    const char* text;
    const char* value;
    // Reported beside the value and never folded into it: "-5.00 CR" stays -5.00 with Credit, and
    // "12.50 DR" stays positive. Combining the two is left to the caller. "CAD" begins like a
    // credit mark but is a currency code, so it gives None.
    AmountMark mark;
  } cases[] = {
      {"12.50 CR", "12.50", AmountMark::Credit},     {"12.50 DR", "12.50", AmountMark::Debit},
      {"12.50cr", "12.50", AmountMark::Credit},      {"1.234,56 D", "1234.56", AmountMark::Debit},
      {"1.234,56 C", "1234.56", AmountMark::Credit}, {"-5.00 CR", "-5.00", AmountMark::Credit},
      {"12.50 CAD", "12.50", AmountMark::None},
  };
  for (const auto& c : cases) {
    const auto amount = read_amount(c.text);
    // Stops the test here on a refusal, because the next lines look inside the optional.
    ASSERT_TRUE(amount) << c.text;
    EXPECT_EQ(amount->value.to_string(), c.value) << c.text;
    EXPECT_EQ(amount->mark, c.mark) << c.text;
  }
}

TEST(DecimalMark, AFigureDecidesOnlyWhenItReadsOneWay) {
  const struct {
    const char* text;
    // Empty when the figure proves nothing. "1,234" fits both readings, the apostrophe in "1'234"
    // only groups, and "1234" has no mark. A repeated mark must be grouping, so "1.234.567" points
    // to a decimal comma although it contains none.
    std::optional<char> mark;
  } cases[] = {
      {"1,234.56", '.'},       {"1.234,56", ','},       {"61,98", ','},
      {"12.5", '.'},           {"1.234.567", ','},      {"1,234,567", '.'},
      {"0,125", ','},          {"1234,567", ','},       {"1,234", std::nullopt},
      {"1.234", std::nullopt}, {"1'234", std::nullopt}, {"1234", std::nullopt},
      {"USD", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_mark_of(c.text), c.mark) << c.text;

  // "1,234" could be either, but "5,00" and "-12,30" can only have a decimal comma, and they
  // settle the column.
  const std::vector<std::string_view> comma_column = {"1,234", "5,00", "-12,30"};
  // The same "1,234" next to "5.00" ends up in a point column.
  const std::vector<std::string_view> point_column = {"1,234", "5.00"};
  // "5.00" speaks for the point and "1,00" for the comma; the other two say nothing, so the column
  // stays open.
  const std::vector<std::string_view> undecided = {"1,234", "2,500", "5.00", "1,00"};
  EXPECT_EQ(decimal_mark_of_column(comma_column), ',');
  EXPECT_EQ(decimal_mark_of_column(point_column), '.');
  EXPECT_EQ(decimal_mark_of_column(undecided), std::nullopt);

  // The one mark of a figure that reads either way.
  EXPECT_EQ(figure_marks_of("-23.990").either, '.');
  EXPECT_EQ(figure_marks_of("$1,234").either, ',');
  // Each has something that rules out a second reading: a leading zero or four digits before the
  // mark, a repeated mark, two digits after it, a space that already groups, or no mark.
  for (const char* one_way : {"0.125", "1234.567", "1.234.567", "61,98", "1 234,567", "700"}) {
    EXPECT_EQ(figure_marks_of(one_way).either, std::nullopt) << one_way;
  }
}

TEST(CurrencyMark, TheCodeAnAmountCarriesAndItsDigits) {
  // The code is found before or after the figure, joined or spaced, and comes back in capitals.
  EXPECT_EQ(currency_code_of("-23.990 CLP"), "CLP");
  EXPECT_EQ(currency_code_of("usd 7.00"), "USD");
  EXPECT_EQ(currency_code_of("7.00USD"), "USD");
  // A symbol is not a code: "kr." marks a currency but does not name one.
  EXPECT_EQ(currency_code_of("kr. -4.590"), std::nullopt);
  EXPECT_EQ(currency_code_of("12.50"), std::nullopt);
  const struct {
    const char* code;
    // Zero is an answer of its own, for currencies without cents, and differs from empty, which
    // means an unknown code. It is what tells a caller that "23.990 CLP" means 23990 and not
    // 23.99.
    std::optional<int> digits;
  } cases[] = {{"CLP", 0}, {"ISK", 0}, {"JPY", 0}, {"krw", 0},           {"KWD", 3},
               {"TND", 3}, {"EUR", 2}, {"USD", 2}, {"XYZ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(currency_fraction_digits(c.code), c.digits) << c.code;
}

TEST(CurrencyMark, CodesFromIcuSymbolsFromTheTable) {
  for (const char* mark : {"USD", "eur", "CHF", "JPY", "$", "\xE2\x82\xAC", "R$", "kr", "Fr.",
                           "z\xC5\x82", "\xE2\x82\xB9"}) {
    EXPECT_TRUE(is_currency_mark(mark)) << mark;
  }
  // Three capital letters are not enough, as "ABC" and "UTC" show, and a known mark inside a
  // longer word, as in "EURO", does not count.
  for (const char* text : {"ABC", "EURO", "UTC", "", "Amount"}) {
    EXPECT_FALSE(is_currency_mark(text)) << text;
  }
}

}  // namespace
}  // namespace base
