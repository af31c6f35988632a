/*
 * Pins a decimal number type to exact printed text, so that both the value and its scale, the
 * count of digits after the point, are checked. Values come in from text, integers, cents and
 * doubles, pass through arithmetic and rounding, and leave in the same kinds of form. Two limits
 * shape the edge cases: 18 decimal places and 38 digits in all. Parsing and multiplication round
 * away places beyond the first, while going past the second throws, or gives an empty result when
 * parsing.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace base {
namespace {

TEST(DecimalParse, AcceptsNumbersAndKeepsScale) {
  // Outer blanks, a leading plus and a missing digit on one side of the point are accepted.
  // Trailing zeros are kept as scale, but leading zeros and the sign of zero are dropped. An
  // exponent moves the point, so 1.5E-7 prints with eight places.
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"12.50", "12.50"},
      {"-12.5", "-12.5"},
      {"+3", "3"},
      {".5", "0.5"},
      {"5.", "5"},
      {"  7.25 ", "7.25"},
      {"1e3", "1000"},
      {"1.5E-7", "0.00000015"},
      {"-0", "0"},
      {"0.000", "0.000"},
      {"00012.3400", "12.3400"},
      {"0.1234567890123456789", "0.123456789012345679"},  // rounded to 18 places
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
  };
  for (const auto& c : cases) {
    const auto value = Decimal::parse(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->to_string(), c.printed) << c.text;
  }
}

TEST(DecimalParse, RefusesGarbage) {
  // The last entry is a 1 with 38 zeros, one digit too long, so a number out of range is refused
  // in the same way as bad syntax.
  for (const char* text :
       {"", " ", "-", ".", "NaN", "nan", "inf", "-Infinity", "1.2.3", "12abc", "1e", "1e+", "--1",
        "1 2", "0x10", "1,5", "100000000000000000000000000000000000000"}) {
    EXPECT_FALSE(Decimal::parse(text)) << text;
  }
  // The constructor throws where parse would return an empty value.
  EXPECT_THROW(Decimal("abc"), std::invalid_argument);
}

TEST(DecimalFromDouble, UsesShortestRoundTripText) {
  // The nearest double to 0.1 is slightly above it; the shortest text that reads back as the same
  // double hides that binary tail.
  EXPECT_EQ(Decimal::from_double(0.1)->to_string(), "0.1");
  EXPECT_EQ(Decimal::from_double(-2.675)->to_string(), "-2.675");
  // A whole value keeps one decimal here, while 1e20 below prints without a point.
  EXPECT_EQ(Decimal::from_double(100.0)->to_string(), "100.0");
  EXPECT_EQ(Decimal::from_double(1e-7)->to_string(), "0.0000001");
  EXPECT_EQ(Decimal::from_double(1e20)->to_string(), "100000000000000000000");
  EXPECT_FALSE(Decimal::from_double(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(Decimal::from_double(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(Decimal::from_double(-std::numeric_limits<double>::infinity()));
}

TEST(DecimalArithmetic, ScalesFollowDecimalRules) {
  // A sum or difference takes the larger scale of its operands, and a product adds the two scales,
  // so 1.10 times 2 keeps two places.
  EXPECT_EQ((Decimal("1.10") + Decimal("2.2")).to_string(), "3.30");
  EXPECT_EQ((Decimal("1.10") - Decimal("2.2")).to_string(), "-1.10");
  EXPECT_EQ((Decimal("1.10") * Decimal("2")).to_string(), "2.20");
  EXPECT_EQ((Decimal("0.1") + Decimal("0.2")), Decimal("0.3"));
  EXPECT_EQ((Decimal("19.99") * 3).to_string(), "59.97");
  EXPECT_EQ((-Decimal("4.5")).to_string(), "-4.5");
  // A default value acts as zero. Ten additions of 0.10 reach exactly 1.00, where doubles would
  // stop at 0.9999999999999999.
  Decimal total;
  for (int i = 0; i < 10; ++i) total += Decimal("0.10");
  EXPECT_EQ(total.to_string(), "1.00");
}

TEST(DecimalArithmetic, MultiplicationBeyondMaxScaleRoundsHalfEven) {
  const Decimal tiny("0.000000001");  // 9 places
  // Nine and nine places make 18, which still fits, so nothing is rounded.
  EXPECT_EQ((tiny * tiny).to_string(), "0.000000000000000001");
  EXPECT_EQ((Decimal("0.0000000005") * Decimal("0.000000001")).to_string(),
            "0.000000000000000000");  // 5e-19 -> half-even to 0
  // The exact product is 1.5e-18 with 19 places, a tie between 1 and 2 in the last place, and the
  // even digit 2 wins.
  EXPECT_EQ((Decimal("0.0000000015") * Decimal("0.000000001")).to_string(), "0.000000000000000002");
}

TEST(DecimalArithmetic, DivisionRoundsAtTheGivenScale) {
  // 1/8 is 0.125, halfway between 0.12 and 0.13: HalfUp moves away from zero, HalfEven picks the
  // even 2, and Down cuts towards zero whatever the sign. Likewise 5/1000 is a tie at 0.005 and
  // goes up to 0.01, while 0.5/1000 falls to 0.00.
  const struct {
    const char* a;
    const char* b;
    int scale;
    RoundingMode mode;
    const char* expected;
  } cases[] = {
      {"10", "3", 2, RoundingMode::HalfUp, "3.33"},
      {"20", "3", 2, RoundingMode::HalfUp, "6.67"},
      {"-20", "3", 2, RoundingMode::HalfUp, "-6.67"},
      {"1", "8", 2, RoundingMode::HalfUp, "0.13"},
      {"1", "8", 2, RoundingMode::HalfEven, "0.12"},
      {"-1", "8", 2, RoundingMode::HalfUp, "-0.13"},
      {"1", "-8", 2, RoundingMode::Down, "-0.12"},
      {"100.00", "0.25", 0, RoundingMode::HalfUp, "400"},
      {"0.5", "1000", 2, RoundingMode::HalfUp, "0.00"},
      {"5", "1000", 2, RoundingMode::HalfUp, "0.01"},
      {"1", "3", 18, RoundingMode::HalfUp, "0.333333333333333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.a).divide(Decimal(c.b), c.scale, c.mode).to_string(), c.expected)
        << c.a << " / " << c.b;
  }
  // The operator takes no scale and gives 18 places here, with the last 6 rounded up to 7.
  EXPECT_EQ((Decimal(2) / Decimal(3)).to_string(), "0.666666666666666667");
  EXPECT_THROW(Decimal(1) / Decimal("0.00"), std::domain_error);
}

TEST(DecimalRounding, QuantizeCentsIsHalfUpAwayFromZero) {
  // 2.665 is a tie that the modes settle differently, but 2.675 gives 2.68 in both because 8 is
  // even. 0.0049999 must be judged in one step; rounding it first to 0.005 and then again would
  // wrongly give 0.01.
  const struct {
    const char* in;
    const char* half_up;
    const char* half_even;
  } cases[] = {
      {"2.675", "2.68", "2.68"}, {"2.665", "2.67", "2.66"},     {"-2.665", "-2.67", "-2.66"},
      {"0.005", "0.01", "0.00"}, {"-0.005", "-0.01", "0.00"},   {"1.2", "1.20", "1.20"},
      {"7", "7.00", "7.00"},     {"0.0049999", "0.00", "0.00"}, {"9.995", "10.00", "10.00"},
  };
  for (const auto& c : cases) {
    const Decimal value(c.in);
    EXPECT_EQ(value.quantize_cents().to_string(), c.half_up) << c.in;
    EXPECT_EQ(value.to_cents_string(), c.half_up) << c.in;
    EXPECT_EQ(value.round(2, RoundingMode::HalfEven).to_string(), c.half_even) << c.in;
  }
  EXPECT_EQ(Decimal("2.5").round(0, RoundingMode::HalfEven).to_string(), "2");
  EXPECT_EQ(Decimal("3.5").round(0, RoundingMode::HalfEven).to_string(), "4");
  // Rounds to the nearest cent, 1234.56 becoming 1235, whereas to_int64 below cuts the fraction
  // off.
  EXPECT_EQ(Decimal("12.3456").to_cents(), 1235);
  EXPECT_EQ(Decimal("-12.99").to_int64(), -12);
  EXPECT_THROW(Decimal(1).round(19), std::invalid_argument);
}

TEST(DecimalCompare, ComparesValuesAcrossScales) {
  EXPECT_EQ(Decimal("12.5"), Decimal("12.50"));
  EXPECT_LT(Decimal("-1.01"), Decimal("-1.0"));
  EXPECT_GT(Decimal("0.001"), Decimal(0));
  EXPECT_LT(Decimal("0.5"), 1);
  // Bringing both sides to 18 places would need 56 digits, more than the type holds, so the
  // comparison has to cope without overflowing.
  EXPECT_GT(Decimal("99999999999999999999999999999999999999"), Decimal("0.000000000000000001"));
  EXPECT_LT(Decimal("-99999999999999999999999999999999999999"), Decimal("-0.000000000000000001"));
  EXPECT_EQ(Decimal("-3").abs(), 3);
  EXPECT_EQ(Decimal("-3").sign(), -1);
  EXPECT_TRUE(Decimal("0.00").is_zero());
  EXPECT_EQ(Decimal("12.500").normalized().to_string(), "12.5");
  EXPECT_EQ(Decimal::from_cents(-1250).to_string(), "-12.50");
  EXPECT_DOUBLE_EQ(Decimal("-12.34").to_double(), -12.34);
}

TEST(DecimalOverflow, Throws) {
  const Decimal big("99999999999999999999999999999999999999");
  EXPECT_THROW(big + Decimal(1), std::overflow_error);
  EXPECT_THROW(big * Decimal(10), std::overflow_error);
  // Two added places would make 40 digits, so even rounding to a finer scale can overflow;
  // to_cents meets the same limit.
  EXPECT_THROW(big.round(2), std::overflow_error);
  EXPECT_THROW(big.to_cents(), std::overflow_error);
  // Trailing zeros are dropped before giving up on a product.
  EXPECT_EQ(Decimal("1000000000000000000.000000000000000000") * Decimal("2.000000000000000000"),
            Decimal("2000000000000000000"));
}

}  // namespace
}  // namespace base
