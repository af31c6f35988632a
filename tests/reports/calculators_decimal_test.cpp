/*
 * Pins down the decimal arithmetic behind the calculators by reading operands from text, running
 * one operation and comparing the text of the result, so a lost trailing zero or a shifted
 * exponent fails just like a wrong value. Results of arithmetic are held to 28 significant digits,
 * while reading a text keeps up to 38 digits as written. Rounding to cents, comparison by value,
 * conversion to and from native numbers and the errors for unusable results are covered in the
 * same way.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "reports/calculators/decimal28.h"

namespace reports::calculators {
namespace {

// Operands skip the status that parse reports, so the texts passed here have to be readable
// numbers.
Decimal28 d(const char* text) {
  return Decimal28::from_text(text);
}

struct OperationCase {
  const char* a;
  char op;
  const char* b;
  const char* expected;
};

// The exponent of an exact result follows the operands; an inexact one is 28 digits,
// rounded half to even.
TEST(Decimal28Test, ArithmeticKeepsExactDigitsAndRoundsToTwentyEight) {
  const OperationCase cases[] = {
      {"0.00", '+', "5", "5.00"},
      {"5", '-', "5.00", "0.00"},
      {"12.50", '*', "2", "25.00"},
      {"0.1", '*', "3", "0.3"},
      {"1", '/', "4", "0.25"},
      {"100", '/', "12", "8.333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"6", '/', "100", "0.06"},
      {"1200", '/', "100", "12"},
      {"0.005", '*', "240000", "1200.000"},
      // Ties at the 29th digit go to the even neighbour.
      {"1234567890123456789012345678.5", '+', "0", "1234567890123456789012345678"},
      {"1234567890123456789012345679.5", '+', "0", "1234567890123456789012345680"},
      // An addend far below the last digit that counts only decides the rounding.
      {"1E+40", '+', "1", "1.000000000000000000000000000E+40"},
      {"1", '-', "1E-40", "1.000000000000000000000000000"},
      {"1", '-', "0.00000000000000000000000000005", "1.000000000000000000000000000"},
      {"1", '-', "0.00000000000000000000000000006", "0.9999999999999999999999999999"},
      {"-3.5", '+', "1.25", "-2.25"},
      {"-2", '*', "0", "-0"},
  };
  for (const auto& c : cases) {
    const Decimal28 a = d(c.a), b = d(c.b);
    // Anything but +, - and * falls through to division, so a new operator in the table needs its
    // own branch here.
    const Decimal28 result = c.op == '+'   ? a + b
                             : c.op == '-' ? a - b
                             : c.op == '*' ? a * b
                                           : a / b;
    // Compared as text because equality goes by value: 5 and 5.00 are equal, which would hide a
    // lost exponent.
    EXPECT_EQ(result.to_string(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
  }
  // The quotient is rounded to 28 threes before it is multiplied, and three times that is exactly
  // 28 nines, not 1.
  EXPECT_EQ((d("1") / d("3") * d("3")).to_string(), "0.9999999999999999999999999999");
}

TEST(Decimal28Test, IntegerPowerIsRoundedOnce) {
  // The exact power has 24 decimals, 25 digits in all, so nothing is rounded away.
  EXPECT_EQ(d("1.01").power(12).to_string(), "1.126825030131969720661201");
  // This power has far more than 28 digits; rounding after each multiplication could shift the
  // last ones.
  EXPECT_EQ(d("1.005").power(360).to_string(), "6.022575212263216184054046809");
  EXPECT_EQ(d("1.5").power(1).to_string(), "1.5");
  EXPECT_EQ(d("7").power(0).to_string(), "1");
}

TEST(Decimal28Test, QuantizeToCentsWithEachRounding) {
  struct Case {
    const char* value;
    const char* half_up;
    const char* half_even;
    const char* ceiling;
  };
  // 2.665 is a tie that HalfEven leaves at the even 2.66, while 2.675 reaches 2.68 either way.
  // Ceiling moves towards positive infinity, so -2.665 becomes -2.66 and even 1E-50 becomes 0.01.
  const Case cases[] = {
      {"2.665", "2.67", "2.66", "2.67"},     {"2.675", "2.68", "2.68", "2.68"},
      {"-2.665", "-2.67", "-2.66", "-2.66"}, {"0.001", "0.00", "0.00", "0.01"},
      {"-0.001", "-0.00", "-0.00", "-0.00"}, {"1199.101050", "1199.10", "1199.10", "1199.11"},
      {"5", "5.00", "5.00", "5.00"},         {"0E-7", "0.00", "0.00", "0.00"},
      {"1E-50", "0.00", "0.00", "0.01"},     {"99.995", "100.00", "100.00", "100.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d(c.value).quantize(-2, Rounding::HalfUp).to_string(), c.half_up) << c.value;
    EXPECT_EQ(d(c.value).quantize(-2, Rounding::HalfEven).to_string(), c.half_even) << c.value;
    EXPECT_EQ(d(c.value).quantize(-2, Rounding::Ceiling).to_string(), c.ceiling) << c.value;
  }
}

TEST(Decimal28Test, ComparesByValue) {
  EXPECT_EQ(d("1.0"), d("1"));
  EXPECT_EQ(d("0"), d("-0.00"));
  EXPECT_LT(d("-0.01"), d("0"));
  EXPECT_LT(d("9.99"), d("10"));
  EXPECT_GT(d("1E+3"), d("999.999"));
  EXPECT_LT(d("-1000"), d("-999.5"));
  // The fraction is dropped towards zero, so -12.9 gives -12 and not -13.
  EXPECT_EQ(d("12.90").to_int64(), 12);
  EXPECT_EQ(d("-12.9").to_int64(), -12);
  EXPECT_EQ(d("1E+3").to_int64(), 1000);
}

TEST(Decimal28Test, ReadsTextsAndDoublesAsWritten) {
  const std::pair<const char*, const char*> texts[] = {
      {"100", "100"},
      {"100.50", "100.50"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0", "-0"},
      {"1e3", "1E+3"},
      {"1.5E-7", "1.5E-7"},
      {"0.000001", "0.000001"},
      {"+007.10", "7.10"},
      {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
  };
  for (const auto& [text, shown] : texts) EXPECT_EQ(d(text).to_string(), shown) << text;

  // A well-formed text can still be refused: 39 digits or a huge exponent is OutOfRange, which
  // callers can tell apart from text that is no number.
  const std::pair<const char*, ParseStatus> statuses[] = {
      {"abc", ParseStatus::Invalid},
      {"1e", ParseStatus::Invalid},
      {"1.2.3", ParseStatus::Invalid},
      {"", ParseStatus::Invalid},
      {"NaN", ParseStatus::NotFinite},
      {"-Infinity", ParseStatus::NotFinite},
      {"inf", ParseStatus::NotFinite},
      {"1e9999999", ParseStatus::OutOfRange},
      {"123456789012345678901234567890123456789", ParseStatus::OutOfRange},
  };
  for (const auto& [text, status] : statuses)
    EXPECT_EQ(Decimal28::parse(text).status, status) << text;

  // Through the shortest round-trip text, in the usual repr form.
  const std::pair<double, const char*> doubles[] = {
      {100.0, "100.0"},
      {100.5, "100.5"},
      {0.1, "0.1"},
      {1e16, "1E+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {-0.0, "-0.0"},
  };
  for (const auto& [value, shown] : doubles) {
    EXPECT_EQ(Decimal28::from_double(value).to_string(), shown) << value;
  }
}

TEST(Decimal28Test, OutOfRangeAndDivisionByZeroThrow) {
  // At two decimals this needs 29 digits, one more than a result may hold.
  EXPECT_THROW(d("1E+26").quantize(-2, Rounding::HalfUp), DecimalRangeError);
  // Rounding the half cent up carries through all the nines and adds a digit.
  EXPECT_THROW(d("99999999999999999999999999.995").quantize(-2, Rounding::HalfUp),
               DecimalRangeError);
  EXPECT_THROW(d("9E+999999") * d("10"), DecimalRangeError);
  EXPECT_THROW(d("1") / d("0.00"), std::domain_error);
  // The value itself is fine as a decimal but lies beyond the 64-bit range.
  EXPECT_THROW(d("1E+30").to_int64(), DecimalRangeError);
}

}  // namespace
}  // namespace reports::calculators
