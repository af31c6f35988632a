/*
 * Does decimal arithmetic on numbers held as a whole coefficient, a power-of-ten exponent and a
 * sign. An operation first forms its result exactly, or with enough extra digits to round
 * correctly, in 128 bits where that fits and in 256 bits otherwise. That result then goes through
 * one shared step that cuts it to the wanted number of digits, half to even, and checks the
 * exponent range. Parsing, comparison, rounding to a fixed place and text output work on the same
 * coefficient and exponent without that step. Zeros branch off early almost everywhere, because
 * they keep an exponent but have no leading digit to align or range-check.
 */
#include "reports/calculators/decimal28.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>

#include "base/text.h"

namespace reports::calculators {
namespace {

constexpr const char* kTooLarge = "The numbers are too large to calculate";
constexpr const char* kTooSmall = "The numbers are too small to calculate";
constexpr const char* kTooLargeForCents = "The amounts are too large to calculate to the cent";

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// An unsigned 256-bit integer, enough for every exact intermediate: a product of two
// 38-digit coefficients, or an addend aligned to another one's exponent (at most 77 digits).
struct U256 {
  std::array<u64, 4> limb{};  // least significant first

  static U256 from(u128 value) {
    U256 out;
    out.limb[0] = static_cast<u64>(value);
    out.limb[1] = static_cast<u64>(value >> 64);
    return out;
  }
  bool fits_u128() const { return limb[2] == 0 && limb[3] == 0; }
  u128 low() const { return (static_cast<u128>(limb[1]) << 64) | limb[0]; }
  bool is_zero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }

  // Compares from the top limb down, since the limbs are stored least significant first and a
  // member-wise comparison would rank the lowest limb highest.
  friend std::strong_ordering operator<=>(const U256& a, const U256& b) {
    for (int i = 3; i >= 0; --i) {
      if (a.limb[i] != b.limb[i]) return a.limb[i] <=> b.limb[i];
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const U256& a, const U256& b) = default;
};

// Schoolbook multiplication on 64-bit halves: four partial products, each added in at its own limb
// position.
U256 multiply(u128 a, u128 b) {
  const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
  const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  const u128 p00 = static_cast<u128>(a0) * b0, p01 = static_cast<u128>(a0) * b1;
  const u128 p10 = static_cast<u128>(a1) * b0, p11 = static_cast<u128>(a1) * b1;
  U256 out;
  out.limb[0] = static_cast<u64>(p00);
  // Only the low halves of the cross products are added here. Adding p01 and p10 whole could
  // overflow 128 bits, while three 64-bit terms leave room for their carry in the upper half of
  // mid.
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  out.limb[1] = static_cast<u64>(mid);
  const u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<u64>(p11);
  out.limb[2] = static_cast<u64>(high);
  out.limb[3] = static_cast<u64>((high >> 64) + (p11 >> 64));
  return out;
}

// Multiplies in place, limb by limb. The largest limb product plus a carry still fits in 128 bits,
// so the only possible overflow is a carry out of the top limb, and value has already been changed
// when that throws.
void multiply_small(U256& value, u64 factor) {
  u128 carry = 0;
  for (auto& limb : value.limb) {
    const u128 product = static_cast<u128>(limb) * factor + carry;
    limb = static_cast<u64>(product);
    carry = product >> 64;
  }
  if (carry != 0) throw std::logic_error("decimal intermediate overflow");
}

// value /= divisor; returns the remainder.
u64 divide_small(U256& value, u64 divisor) {
  u128 remainder = 0;
  for (int i = 3; i >= 0; --i) {
    const u128 current = (remainder << 64) | value.limb[i];
    value.limb[i] = static_cast<u64>(current / divisor);
    remainder = current % divisor;
  }
  return static_cast<u64>(remainder);
}

void add_to(U256& value, const U256& addend) {
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    const u128 sum = static_cast<u128>(value.limb[i]) + addend.limb[i] + carry;
    value.limb[i] = static_cast<u64>(sum);
    carry = sum >> 64;
  }
  if (carry != 0) throw std::logic_error("decimal intermediate overflow");
}

// value -= subtrahend, which is not larger.
void subtract_from(U256& value, const U256& subtrahend) {
  u64 borrow = 0;
  for (int i = 0; i < 4; ++i) {
    // Widened to 128 bits because a limb of all ones plus a borrow would wrap to 0 in 64 bits and
    // lose the borrow.
    const u128 wanted = static_cast<u128>(subtrahend.limb[i]) + borrow;
    borrow = value.limb[i] < wanted ? 1 : 0;
    value.limb[i] = static_cast<u64>(value.limb[i] - wanted);
  }
}

void shift_left_one(U256& value) {
  // Goes from the top down so that each limb takes its lower neighbour's top bit before that
  // neighbour is shifted.
  for (int i = 3; i > 0; --i) value.limb[i] = (value.limb[i] << 1) | (value.limb[i - 1] >> 63);
  value.limb[0] <<= 1;
}

// Position of the highest set bit plus one, or 0 for zero. A value of 2^64 has limb[1] == 1 and
// gives 64 + 64 - 63 = 65.
int bit_length(const U256& value) {
  for (int i = 3; i >= 0; --i) {
    if (value.limb[i] != 0) return i * 64 + 64 - __builtin_clzll(value.limb[i]);
  }
  return 0;
}

bool bit_at(const U256& value, int bit) {
  return (value.limb[bit / 64] >> (bit % 64)) & 1;
}

// Schoolbook binary division; only the division operator needs a wide divisor.
void divide_wide(const U256& dividend, const U256& divisor, U256& quotient, U256& remainder) {
  // Both outputs are cleared before the dividend is read, so they must be different objects from
  // the inputs. The divisor must not be zero.
  quotient = {};
  remainder = {};
  for (int bit = bit_length(dividend) - 1; bit >= 0; --bit) {
    shift_left_one(remainder);
    remainder.limb[0] |= bit_at(dividend, bit) ? 1 : 0;
    // The remainder was below divisor before the shift, so it is now below twice divisor and one
    // subtraction is enough.
    if (remainder >= divisor) {
      subtract_from(remainder, divisor);
      quotient.limb[bit / 64] |= u64{1} << (bit % 64);
    }
  }
}

// 10^77 is the largest power of ten below 2^256, which is about 1.16 x 10^77.
constexpr int kMaxWideDigits = 77;

const std::array<U256, kMaxWideDigits + 1>& wide_powers_of_ten() {
  // Built once, on the first call, and shared by later calls.
  static const auto powers = [] {
    std::array<U256, kMaxWideDigits + 1> out;
    out[0] = U256::from(1);
    for (int i = 1; i <= kMaxWideDigits; ++i) {
      out[i] = out[i - 1];
      multiply_small(out[i], 10);
    }
    return out;
  }();
  return powers;
}

// 10^0 to 10^38, the last power of ten that fits in 128 bits.
constexpr std::array<u128, 39> kPowers = [] {
  std::array<u128, 39> out{};
  out[0] = 1;
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = out[i - 1] * 10;
  return out;
}();

u128 power_of_ten(int n) {
  return kPowers[static_cast<std::size_t>(n)];
}  // n <= 38

// 10^0 to 10^19, the last power of ten that fits in one limb. This is why scaling and digit
// dropping go in steps of at most 19.
constexpr std::array<u64, 20> kSmallPowers = [] {
  std::array<u64, 20> out{};
  out[0] = 1;
  for (int i = 1; i < 20; ++i) out[i] = out[i - 1] * 10;
  return out;
}();

// Number of decimal digits, with zero counted as one digit. 999 and 1000 both have 10 bits, so the
// estimate is 3 for both; 999 is below 10^3 and gets 3 digits, 1000 is not and gets 4.
int digit_count(u128 value) {
  if (value == 0) return 1;
  const auto high = static_cast<u64>(value >> 64);
  const int bits =
      high != 0 ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<u64>(value) | 1);
  // bits x log10(2), then one comparison settles it.
  const int estimate = (bits * 1233) >> 12;
  return estimate + 1 - (value < kPowers[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

int digit_count(const U256& value) {
  if (value.fits_u128()) return digit_count(value.low());
  const auto& powers = wide_powers_of_ten();
  // The smallest value that needs more than 128 bits, 2^128, already has 39 digits.
  int digits = 39;
  while (digits <= kMaxWideDigits && value >= powers[digits]) ++digits;
  return digits;
}

// Multiplies by 10^digits in one-limb steps, so 45 digits go as 19, 19 and 7. A count of zero or
// less leaves the value as it is.
void scale_up(U256& value, int digits) {
  while (digits > 0) {
    const int step = std::min(digits, 19);
    multiply_small(value, kSmallPowers[step]);
    digits -= step;
  }
}

// Tells whether the kept magnitude grows by one. round_digit is the highest dropped digit, sticky
// says whether a non-zero digit follows it, and odd describes the last kept digit. An exact tie
// goes from 3 to 4 but leaves 2 alone under HalfEven. Ceiling leaves negative values truncated,
// which already moves them toward positive infinity.
bool rounds_up(Rounding mode, bool negative, u64 round_digit, bool sticky, bool odd) {
  switch (mode) {
    case Rounding::HalfEven:
      return round_digit > 5 || (round_digit == 5 && (sticky || odd));
    case Rounding::HalfUp:
      return round_digit >= 5;
    case Rounding::Ceiling:
      return !negative && (round_digit != 0 || sticky);
  }
  return false;
}

// Removes the `drop` lowest digits (drop >= 1), rounding what is left with mode.
U256 drop_digits(U256 value, int drop, bool negative, Rounding mode) {
  // Dropping 3 digits from 7 leaves a rounding digit of 0 and a non-zero tail: the half modes give
  // 0, and Ceiling gives 1 for a positive value. Leaving early also bounds the work for a huge
  // drop.
  if (drop > digit_count(value) + 1) {
    // Nothing but a non-zero tail below the rounding digit is left.
    const bool sticky = !value.is_zero();
    return U256::from(rounds_up(mode, negative, 0, sticky, false) ? 1 : 0);
  }
  bool sticky = false;
  // Removes all but the topmost dropped digit; of these lower digits only whether one was non-zero
  // matters.
  for (int rest = drop - 1; rest > 0;) {
    const int step = std::min(rest, 19);
    sticky |= divide_small(value, kSmallPowers[step]) != 0;
    rest -= step;
  }
  const u64 round_digit = divide_small(value, 10);
  if (rounds_up(mode, negative, round_digit, sticky, value.limb[0] & 1)) {
    add_to(value, U256::from(1));
  }
  return value;
}

// The same for a value that fits in 128 bits, without the wide arithmetic.
u128 drop_digits(u128 value, int drop, bool negative, Rounding mode) {
  // 10^drop no longer fits in 128 bits here, so the wide version does the work.
  if (drop > 38) return drop_digits(U256::from(value), drop, negative, mode).low();
  const u128 unit = power_of_ten(drop);
  const u128 kept = value / unit;
  const u128 rest = value - kept * unit;
  // The unit is an even power of ten, as drop is at least 1, so half is exact and ties can be
  // found by equality. For 12345 with drop 1, rest equals half and 1234 is even, so it stays;
  // 12355 becomes 1236.
  const u128 half = unit / 2;
  bool up = false;
  switch (mode) {
    case Rounding::HalfEven:
      up = rest > half || (rest == half && (kept & 1));
      break;
    case Rounding::HalfUp:
      up = rest >= half;
      break;
    case Rounding::Ceiling:
      up = !negative && rest != 0;
      break;
  }
  return kept + (up ? 1 : 0);
}

}  // namespace

// The arithmetic, with access to the representation.
struct DecimalOps {
  using Coefficient = Decimal28::Coefficient;

  // Builds the value unchecked; callers must already have settled the digit count and the
  // exponent.
  static Decimal28 make(Coefficient coefficient, long long exponent, bool negative) {
    return Decimal28(coefficient, static_cast<int>(exponent), negative);
  }

  // The exponent of a zero is kept because it shows as decimal places: at exponent -2 the text is
  // "0.00".
  static Decimal28 zero(long long exponent, bool negative) {
    // A zero's exponent is only clamped, never an overflow.
    const long long low = Decimal28::kMinExponent - Decimal28::kPrecision + 1;
    return make(0, std::clamp<long long>(exponent, low, Decimal28::kMaxExponent), negative);
  }

  // The range applies to the leading digit, not to the stored exponent: 12345 at exponent -2 is
  // 123.45, whose adjusted exponent is -2 + 5 - 1 = 2. The coefficient must not be zero.
  static Decimal28 checked(Coefficient coefficient, long long exponent, bool negative) {
    const long long adjusted = exponent + digit_count(coefficient) - 1;
    if (adjusted > Decimal28::kMaxExponent) throw DecimalRangeError(kTooLarge);
    if (adjusted < Decimal28::kMinExponent) throw DecimalRangeError(kTooSmall);
    return make(coefficient, exponent, negative);
  }

  // The exact value (-1)^negative x coefficient x 10^exponent rounded to `precision` digits.
  static Decimal28 finish(const U256& coefficient, long long exponent, bool negative,
                          int precision = Decimal28::kPrecision) {
    if (coefficient.fits_u128()) return finish(coefficient.low(), exponent, negative, precision);
    // A coefficient beyond 128 bits has at least 39 digits and precision is at most 38, so drop is
    // at least 1.
    const int drop = digit_count(coefficient) - precision;
    return finish_rounded(drop_digits(coefficient, drop, negative, Rounding::HalfEven).low(),
                          exponent + drop, negative, precision);
  }

  static Decimal28 finish(u128 coefficient, long long exponent, bool negative,
                          int precision = Decimal28::kPrecision) {
    // Zero leaves before the range check, so an extreme exponent is clamped instead of throwing.
    if (coefficient == 0) return zero(exponent, negative);
    const int digits = digit_count(coefficient);
    if (digits <= precision) return checked(coefficient, exponent, negative);
    const int drop = digits - precision;
    return finish_rounded(drop_digits(coefficient, drop, negative, Rounding::HalfEven),
                          exponent + drop, negative, precision);
  }

  // A rounding up may have carried into one digit more (to exactly 10^precision).
  static Decimal28 finish_rounded(u128 kept, long long exponent, bool negative, int precision) {
    // 28 nines rounded up become 10^28, which has 29 digits. Dividing by ten is exact and gives
    // 10^27 with the exponent one higher, the same value in 28 digits.
    if (kept == power_of_ten(precision)) {
      kept /= 10;
      ++exponent;
    }
    return checked(kept, exponent, negative);
  }

  static int adjusted(const Decimal28& value) {
    return value.exponent_ + digit_count(value.coefficient_) - 1;
  }

  // Adds signed values by bringing both to the lower exponent, then adding the magnitudes or
  // subtracting the smaller from the larger. The exact sum is rounded once, in finish.
  static Decimal28 add(const Decimal28& a, const Decimal28& b) {
    const long long low_exponent = std::min(a.exponent_, b.exponent_);
    // The sum of two zeros is negative only when both are.
    if (a.is_zero() && b.is_zero()) return zero(low_exponent, a.negative_ && b.negative_);
    if (a.is_zero()) return plus_zero(b, low_exponent);
    if (b.is_zero()) return plus_zero(a, low_exponent);

    // Align the coefficients. An addend far below the other's last digit that counts is
    // replaced by one unit just under it: after rounding, the sum is the same.
    const bool a_higher = a.exponent_ >= b.exponent_;
    const Decimal28& high = a_higher ? a : b;
    const Decimal28& low = a_higher ? b : a;
    const int high_digits = digit_count(high.coefficient_);
    // In 1E+40 + 3 the higher value has one digit, so the floor is 40 - 29 = 11 and the 3 becomes
    // one unit at 10^11, below the 28 digits that are kept. The -1 matters for coefficients longer
    // than the precision: the unit must still lie below their last digit.
    const long long floor_exponent =
        high.exponent_ + std::min(-1, high_digits - Decimal28::kPrecision - 2);
    u128 low_value = low.coefficient_;
    long long exponent = low.exponent_;
    // Tests the leading digit of the lower addend. Without the replacement, the shift between
    // far-apart exponents could reach about two million digits.
    if (digit_count(low.coefficient_) + low.exponent_ - 1 < floor_exponent) {
      low_value = 1;
      exponent = floor_exponent;
    }
    const int shift = static_cast<int>(high.exponent_ - exponent);
    if (high_digits + shift <= 38) {
      // Both fit in 128 bits, and so does their sum.
      const u128 high_value = high.coefficient_ * power_of_ten(shift);
      if (high.negative_ == low.negative_) {
        return finish(high_value + low_value, exponent, high.negative_);
      }
      // Exact cancellation gives a positive zero at the lower exponent: 1.50 - 1.50 is 0.00.
      if (high_value == low_value) return zero(low_exponent, false);
      return high_value > low_value ? finish(high_value - low_value, exponent, high.negative_)
                                    : finish(low_value - high_value, exponent, low.negative_);
    }
    U256 low_coefficient = U256::from(low_value);
    U256 high_coefficient = U256::from(high.coefficient_);
    scale_up(high_coefficient, shift);

    if (high.negative_ == low.negative_) {
      add_to(high_coefficient, low_coefficient);
      return finish(high_coefficient, exponent, high.negative_);
    }
    if (high_coefficient == low_coefficient) return zero(low_exponent, false);
    if (high_coefficient > low_coefficient) {
      subtract_from(high_coefficient, low_coefficient);
      return finish(high_coefficient, exponent, high.negative_);
    }
    subtract_from(low_coefficient, high_coefficient);
    return finish(low_coefficient, exponent, low.negative_);
  }

  // zero + value: the value at the lower exponent (padded, never by more than 29 digits).
  static Decimal28 plus_zero(const Decimal28& value, long long low_exponent) {
    const long long exponent =
        std::max<long long>(low_exponent, value.exponent_ - Decimal28::kPrecision - 1);
    U256 coefficient = U256::from(value.coefficient_);
    scale_up(coefficient, static_cast<int>(value.exponent_ - exponent));
    return finish(coefficient, exponent, value.negative_);
  }

  // Exponents add and trailing zeros stay, so 1.20 x 3.0 is 3.600. The precision is a parameter
  // because power carries more digits between its steps.
  static Decimal28 multiply(const Decimal28& a, const Decimal28& b, int precision) {
    const bool negative = a.negative_ != b.negative_;
    const long long exponent = static_cast<long long>(a.exponent_) + b.exponent_;
    if (a.is_zero() || b.is_zero()) return zero(exponent, negative);
    // Two factors below 2^64 have a product below 2^128, so the wide multiplication can be
    // skipped.
    const bool narrow = (a.coefficient_ >> 64) == 0 && (b.coefficient_ >> 64) == 0;
    if (narrow) return finish(a.coefficient_ * b.coefficient_, exponent, negative, precision);
    // The qualifier is needed: a plain multiply would find this member function instead of the
    // 256-bit one.
    return finish(calculators::multiply(a.coefficient_, b.coefficient_), exponent, negative,
                  precision);
  }

  static Decimal28 divide(const Decimal28& a, const Decimal28& b) {
    // Tested before the zero dividend, so that 0 / 0 throws as well.
    if (b.is_zero()) throw std::domain_error(a.is_zero() ? "0 / 0" : "Division by zero");
    const bool negative = a.negative_ != b.negative_;
    const long long ideal_exponent = static_cast<long long>(a.exponent_) - b.exponent_;
    if (a.is_zero()) return zero(ideal_exponent, negative);

    // A quotient of precision + 1 or + 2 digits; a non-zero remainder makes its last digit
    // "not 0 or 5", which is all the rounding needs to know about it.
    const int shift =
        digit_count(b.coefficient_) - digit_count(a.coefficient_) + Decimal28::kPrecision + 1;
    U256 dividend = U256::from(a.coefficient_);
    U256 divisor = U256::from(b.coefficient_);
    // A dividend much longer than the divisor gives a negative shift, and the divisor is scaled
    // instead.
    if (shift >= 0) {
      scale_up(dividend, shift);
    } else {
      scale_up(divisor, -shift);
    }
    U256 quotient;
    U256 remainder;
    divide_wide(dividend, divisor, quotient, remainder);
    u128 coefficient = quotient.low();
    long long exponent = ideal_exponent - shift;
    if (!remainder.is_zero()) {
      // A last digit of 5 with a remainder is more than a tie, so it becomes 6; 0 becomes 1.
      // Neither step can carry, and the altered digit does not survive, since finish must drop at
      // least one of the 29 or 30 digits.
      if (coefficient % 5 == 0) ++coefficient;
    } else {
      // An exact quotient gives up padding zeros until it reaches the ideal exponent. For 1 / 4
      // the quotient is 25 followed by 27 zeros at exponent -29; removing them leaves 25 at
      // exponent -2, "0.25".
      while (exponent < ideal_exponent && coefficient % 10 == 0) {
        coefficient /= 10;
        ++exponent;
      }
    }
    return finish(coefficient, exponent, negative);
  }

  static Decimal28 quantize(const Decimal28& value, int exponent, Rounding mode) {
    if (value.is_zero()) return zero(exponent, value.negative_);
    // Counts the digits from the leading one down to the target place: 12345.678 to two places
    // gives 4 + 2 + 1 = 7. Done first, this also keeps the padding power below inside its table.
    if (adjusted(value) - exponent + 1 > Decimal28::kPrecision) {
      throw DecimalRangeError(kTooLargeForCents);
    }
    if (value.exponent_ >= exponent) {
      // At most kPrecision digits once padded, as checked above.
      return make(value.coefficient_ * power_of_ten(value.exponent_ - exponent), exponent,
                  value.negative_);
    }
    const long long drop = static_cast<long long>(exponent) - value.exponent_;
    // With at most 38 digits, dropping 40 already leaves only a tail below the rounding digit, so
    // a larger drop would give the same result.
    const int clipped = static_cast<int>(std::min<long long>(drop, 40));
    const u128 kept = drop_digits(value.coefficient_, clipped, value.negative_, mode);
    // Rounding up can add a digit, as when 28 nines become 10^28, so the count is tested again.
    if (kept != 0 && digit_count(kept) > Decimal28::kPrecision) {
      throw DecimalRangeError(kTooLargeForCents);
    }
    return make(kept, exponent, value.negative_);
  }

  static Decimal28 power(const Decimal28& base, std::uint32_t n) {
    if (n == 0) return Decimal28(1);
    if (base.is_zero()) return zero(0, base.negative_ && (n & 1));
    // This bound keeps n to 8 digits, so the working precision is at most 28 + 8 + 2 = 38, the
    // last entry of the 128-bit power table.
    if (n >= 100000000) throw DecimalRangeError(kTooLarge);
    // The working digits: the precision, the exponent's digits and two more.
    const int working = Decimal28::kPrecision + digit_count(static_cast<u128>(n)) + 2;
    Decimal28 result = base;
    // Starting from base accounts for the highest bit of n, so the loop begins one bit lower. For
    // n = 13, binary 1101, the exponent held in result goes 1, 2, 3, 6, 12, 13. For n = 1 the loop
    // does not run.
    for (int bit = 30 - __builtin_clz(n); bit >= 0; --bit) {
      result = multiply(result, result, working);
      if ((n >> bit) & 1) result = multiply(result, base, working);
    }
    return finish(result.coefficient_, result.exponent_, result.negative_);
  }
};

ParsedDecimal Decimal28::parse(std::string_view text) {
  // The status starts as Invalid, so each plain return below reports malformed text.
  ParsedDecimal out;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string lower_rest = base::ascii_lower(text.substr(i));
  if (lower_rest == "inf" || lower_rest == "infinity" || lower_rest.starts_with("nan") ||
      lower_rest.starts_with("snan")) {
    // What follows "nan" or "snan" may only be digits: "nan12" is NotFinite, "nanx" is Invalid.
    const std::string_view payload =
        std::string_view(lower_rest).substr(lower_rest.starts_with("s") ? 4 : 3);
    const bool nan = lower_rest.starts_with("nan") || lower_rest.starts_with("snan");
    if (!nan ||
        std::all_of(payload.begin(), payload.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      out.status = ParseStatus::NotFinite;
    }
    return out;
  }

  u128 coefficient = 0;
  int significant = 0;
  bool any_digit = false;
  long long fraction_digits = 0;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A second point is not taken here; it ends the digit loop and fails the end-of-text test.
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    if (in_fraction) ++fraction_digits;
    // Leading zeros use up none of the 38 digits, but those after the point have already been
    // counted as places: "0.005" gives coefficient 5 with 3 fraction digits.
    if (significant == 0 && c == '0') continue;
    if (++significant > kMaxDigits) {
      out.status = ParseStatus::OutOfRange;
      return out;
    }
    coefficient = coefficient * 10 + static_cast<unsigned>(c - '0');
  }
  if (!any_digit) return out;

  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 100000000) {
        // Keep reading the digits: the text may still be no number at all.
        exponent = 100000000;
      }
    }
    // "1e" and "1e+" have no exponent digits and stay Invalid.
    if (i == start) return out;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return out;

  // "12.50" is stored as 1250 at exponent -2, which preserves the trailing zero.
  exponent -= fraction_digits;
  const long long adjusted = exponent + std::max(significant, 1) - 1;
  if (adjusted > kMaxExponent || adjusted < kMinExponent) {
    out.status = ParseStatus::OutOfRange;
    return out;
  }
  out.status = ParseStatus::Ok;
  out.value = DecimalOps::make(coefficient, exponent, negative);
  return out;
}

Decimal28 Decimal28::from_text(std::string_view text) {
  const ParsedDecimal parsed = parse(text);
  if (parsed.status != ParseStatus::Ok) {
    throw std::invalid_argument("not a decimal number: " + std::string(text));
  }
  return parsed.value;
}

Decimal28 Decimal28::from_double(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("not a finite number");
  // The shortest digits, as "d.ddde+XX".
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string_view text(buffer.data(), result.ptr);
  const bool negative = text.starts_with('-');
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  int scientific_exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, so the plus is skipped.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), scientific_exponent);
  // repr writes plain notation (with at least one decimal) for decimal points from -4 to 16
  // places, and scientific notation otherwise.
  const int point = scientific_exponent + 1;
  const int count = static_cast<int>(digits.size());
  int exponent = point - count;
  // For 100.0 the digits are "1" and point is 3, so the exponent would be 2. Lowering it to -1
  // makes the next line append three zeros, giving 1000 at exponent -1, "100.0".
  if (point > -4 && point <= 16) exponent = std::min(exponent, -1);
  digits.append(static_cast<std::size_t>(point - count - exponent), '0');
  return from_text((negative ? "-" : "") + digits + "E" + std::to_string(exponent));
}

Decimal28 Decimal28::operator+(const Decimal28& other) const {
  return DecimalOps::add(*this, other);
}

Decimal28 Decimal28::operator-(const Decimal28& other) const {
  return DecimalOps::add(*this, -other);
}

Decimal28 Decimal28::operator*(const Decimal28& other) const {
  return DecimalOps::multiply(*this, other, kPrecision);
}

Decimal28 Decimal28::operator/(const Decimal28& other) const {
  return DecimalOps::divide(*this, other);
}

// Flips the sign exactly, without rounding, for zeros too.
Decimal28 Decimal28::operator-() const {
  return Decimal28(coefficient_, exponent_, !negative_);
}

Decimal28 Decimal28::power(std::uint32_t n) const {
  return DecimalOps::power(*this, n);
}

Decimal28 Decimal28::quantize(int exponent, Rounding mode) const {
  return DecimalOps::quantize(*this, exponent, mode);
}

int Decimal28::compare(const Decimal28& other) const {
  // Zeros are settled before the signs are compared, so 0 equals -0 whatever their exponents.
  if (is_zero() && other.is_zero()) return 0;
  if (is_zero()) return other.negative_ ? 1 : -1;
  if (other.is_zero()) return negative_ ? -1 : 1;
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  const int sign = negative_ ? -1 : 1;
  const int own = DecimalOps::adjusted(*this);
  const int theirs = DecimalOps::adjusted(other);
  // Different leading positions decide the order without scaling. It also limits the scaling
  // below, as equal positions mean that the exponents differ only by the difference in digit
  // counts.
  if (own != theirs) return own < theirs ? -sign : sign;
  // Same leading position: the coefficients differ in length by the exponent difference.
  U256 mine = U256::from(coefficient_);
  U256 yours = U256::from(other.coefficient_);
  // Scales the side with the higher exponent: for 1.0 against 1, the 1 becomes 10 and matches the
  // coefficient of 1.0.
  if (exponent_ > other.exponent_) scale_up(mine, exponent_ - other.exponent_);
  if (other.exponent_ > exponent_) scale_up(yours, other.exponent_ - exponent_);
  if (mine == yours) return 0;
  return mine < yours ? -sign : sign;
}

std::string Decimal28::to_string() const {
  std::string digits;
  // The test comes after the first digit is written, so zero yields "0" and not an empty string.
  for (u128 rest = coefficient_;;) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    rest /= 10;
    if (rest == 0) break;
  }
  const long long count = static_cast<long long>(digits.size());
  // Where the point falls, counted from the first digit: 250 at exponent -2 gives 1, so "2.50".
  // Zero or less means zeros are needed after "0.".
  const long long left_digits = exponent_ + count;
  // Plain notation unless the exponent is positive or the value very small.
  const long long point = (exponent_ <= 0 && left_digits > -6) ? left_digits : 1;
  std::string out = negative_ ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    out += digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  // The two differ only in scientific notation. For 15 at exponent -8, left_digits is -6 and point
  // is 1, so "1.5" gets "E-7".
  if (left_digits != point) {
    const long long shown = left_digits - point;
    out += (shown < 0 ? "E-" : "E+") + std::to_string(shown < 0 ? -shown : shown);
  }
  return out;
}

std::int64_t Decimal28::to_int64() const {
  u128 whole = coefficient_;
  if (exponent_ < 0) {
    // Past 38 places the power table ends, and a coefficient of up to 38 digits has no integer
    // part left.
    whole = exponent_ < -38 ? 0 : whole / power_of_ten(-exponent_);
  } else if (whole != 0) {
    // More than 19 digits cannot fit in int64. Testing before the multiplication also keeps the
    // exponent within the table and the product within 128 bits; 19-digit values are settled by
    // the comparison that follows.
    if (digit_count(whole) + exponent_ > 19) throw DecimalRangeError(kTooLarge);
    whole *= power_of_ten(exponent_);
  }
  if (whole > static_cast<u128>(INT64_MAX)) throw DecimalRangeError(kTooLarge);
  const auto magnitude = static_cast<std::int64_t>(whole);
  return negative_ ? -magnitude : magnitude;
}

std::ostream& operator<<(std::ostream& out, const Decimal28& value) {
  return out << value.to_string();
}

}  // namespace reports::calculators
