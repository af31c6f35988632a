/*
 * Exact decimal arithmetic on a 128-bit integer mantissa and a scale, the value being mantissa /
 * 10^scale. Addition and comparison bring both sides to the finer scale, multiplication adds the
 * scales, and division works digit by digit. Rounding of mantissas goes through rounds_away, while
 * parse rounds on the digit text before a mantissa exists. Mantissas are kept below kLimit in
 * magnitude: arithmetic that would pass it throws, parse returns nullopt. Doubles are converted
 * through text in both directions.
 */
#include "base/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace base {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// 10^0 to 10^38; the last is the largest power of ten a signed 128-bit integer holds, so the table
// cannot grow.
constexpr std::array<i128, 39> make_powers() {
  std::array<i128, 39> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}
constexpr std::array<i128, 39> kPow10 = make_powers();
// Exclusive bound for mantissas in both directions. Being symmetric, it lets a mantissa change
// sign without overflow.
constexpr i128 kLimit = kPow10[Decimal::kMaxDigits];

// Subtracts in unsigned arithmetic because the most negative i128 has no positive counterpart.
u128 magnitude(i128 v) {
  return v < 0 ? u128(0) - u128(v) : u128(v);
}

// Whether a truncated quotient q with remainder r (0 <= r < den) moves one step away from zero.
bool rounds_away(u128 q, u128 r, u128 den, RoundingMode mode) {
  // An exact quotient never moves, whatever the mode.
  if (r == 0 || mode == RoundingMode::Down) return false;
  const u128 rest = den - r;  // r compared with den / 2 without overflowing 2 * r
  if (r != rest) return r > rest;
  // Exactly half: HalfUp goes away from zero, otherwise an odd quotient moves to the even
  // neighbour, so 2.5 gives 2 and 3.5 gives 4.
  return mode == RoundingMode::HalfUp || (q & 1) != 0;
}

// num / den rounded with mode; den > 0.
i128 div_round(i128 num, u128 den, RoundingMode mode) {
  // Rounds the magnitude and puts the sign back after, so both signs behave alike: -25 / 10 gives
  // -3 with HalfUp and -2 with HalfEven.
  const u128 mag = magnitude(num);
  u128 q = mag / den;
  if (rounds_away(q, mag % den, den, mode)) ++q;
  const i128 result = static_cast<i128>(q);
  return num < 0 ? -result : result;
}

i128 mul_checked(i128 a, i128 b) {
  i128 out;
  // The builtin catches results beyond 128 bits; the comparisons catch those that fit the type but
  // have more than kMaxDigits digits.
  if (__builtin_mul_overflow(a, b, &out) || out >= kLimit || out <= -kLimit) {
    throw std::overflow_error("Decimal overflow");
  }
  return out;
}

i128 add_checked(i128 a, i128 b) {
  i128 out;
  if (__builtin_add_overflow(a, b, &out) || out >= kLimit || out <= -kLimit) {
    throw std::overflow_error("Decimal overflow");
  }
  return out;
}

// mantissa * 10^places, or nullopt when it does not fit.
std::optional<i128> scale_up(i128 mantissa, int places) {
  // Zero fits at any scale, so it is answered before the table limit applies. For other values
  // `places` is an index into kPow10 and must not be negative.
  if (mantissa == 0) return i128(0);
  if (places > Decimal::kMaxDigits) return std::nullopt;
  i128 out;
  if (__builtin_mul_overflow(mantissa, kPow10[places], &out) || out >= kLimit || out <= -kLimit) {
    return std::nullopt;
  }
  return out;
}

// Drops `places` trailing digits of the mantissa with rounding.
i128 scale_down(i128 mantissa, int places, RoundingMode mode) {
  if (places <= 0) return mantissa;
  // |mantissa| < 10^38, so beyond 38 places nothing reaches one half.
  if (places > Decimal::kMaxDigits) return 0;
  return div_round(mantissa, static_cast<u128>(kPow10[places]), mode);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The number is digits / 10^scale, with the sign apart. digits may hold leading zeros, and scale
// may be negative until parse evens it out.
struct ParsedParts {
  bool negative = false;
  std::string digits;  // integer and fraction digits, no point
  long scale = 0;      // digits after the point, after the exponent is applied
};

// Reads an optional sign, digits with at most one point and an optional exponent, and must use up
// the whole text. "12.50e1" gives digits "1250" and scale 2 - 1 = 1, which is 125.0.
std::optional<ParsedParts> split_number(std::string_view text) {
  ParsedParts parts;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
  bool seen_point = false;
  long fraction_digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_ascii_digit(c)) {
      parts.digits.push_back(c);
      if (seen_point) ++fraction_digits;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  // ".5" and "5." are accepted, a lone point or sign is not.
  if (parts.digits.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && is_ascii_digit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      // Stops a long exponent before `exponent` can overflow.
      if (exponent > 10000) return std::nullopt;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  parts.scale = fraction_digits - exponent;
  return parts;
}

}  // namespace

Decimal::Decimal(std::string_view text) {
  const auto parsed = parse(text);
  if (!parsed) throw std::invalid_argument("not a decimal number: " + std::string(text));
  *this = *parsed;
}

// For mantissas that fit 128 bits but have not yet been held against kLimit.
Decimal Decimal::checked(i128 mantissa, int scale) {
  if (mantissa >= kLimit || mantissa <= -kLimit) throw std::overflow_error("Decimal overflow");
  return Decimal(mantissa, scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  auto parts = split_number(trim_ascii(text));
  if (!parts) return std::nullopt;
  std::string& digits = parts->digits;
  if (parts->scale < 0) {
    if (parts->scale < -kMaxDigits) {
      // Only zero survives such an exponent.
      if (digits.find_first_not_of('0') != std::string::npos) return std::nullopt;
      return Decimal();
    }
    // "12e3" arrives with scale -3 and becomes "12000" with scale 0. The test above bounds how
    // many zeros are appended.
    digits.append(static_cast<size_t>(-parts->scale), '0');
    parts->scale = 0;
  }
  // Extra fraction digits: keep kMaxScale, remember what was dropped for rounding.
  bool round_up = false;
  if (parts->scale > kMaxScale) {
    const long drop = parts->scale - kMaxScale;
    // How many leading digits stay. If two places were kept, "1.235" would have digits "1235",
    // drop 1 and keep 3, leaving "123" and the dropped "5".
    const long keep = static_cast<long>(digits.size()) - drop;
    std::string dropped;
    if (keep > 0) {
      dropped = digits.substr(static_cast<size_t>(keep));
      digits.resize(static_cast<size_t>(keep));
    } else {
      // The number begins at or beyond the last kept place. The zeros restore the gap, so that
      // dropped[0] is the digit right after that place: with two places kept, "4e-5" has keep -2
      // and drops "004", which rounds to zero.
      dropped = std::string(static_cast<size_t>(-keep), '0') + digits;
      digits = "0";
    }
    const bool more = dropped.find_first_not_of('0', 1) != std::string::npos;
    const char first = dropped[0];
    const bool odd = ((digits.back() - '0') & 1) != 0;
    // Half-even on text: above '5', or '5' with anything after it, goes up; an exact half goes up
    // only from an odd digit. At two places both 1.235 and 1.245 give 1.24.
    round_up = first > '5' || (first == '5' && (more || odd));
    parts->scale = kMaxScale;
  }
  // Leading zeros do not count towards the limit. At most kMaxDigits significant digits pass, so
  // the loop below stays within 128 bits.
  const size_t first_significant = digits.find_first_not_of('0');
  if (first_significant != std::string::npos &&
      digits.size() - first_significant > static_cast<size_t>(kMaxDigits)) {
    return std::nullopt;
  }
  i128 mantissa = 0;
  for (const char c : digits) mantissa = mantissa * 10 + (c - '0');
  if (round_up) ++mantissa;
  // Tested again because rounding up can carry a row of nines to kLimit itself.
  if (mantissa >= kLimit) return std::nullopt;
  // The sign comes last, after rounding the magnitude; "-0" becomes plain zero.
  return Decimal(parts->negative ? -mantissa : mantissa, static_cast<int>(parts->scale));
}

std::optional<Decimal> Decimal::from_double(double value) {
  // NaN and the infinities have no decimal form.
  if (!std::isfinite(value)) return std::nullopt;
  std::array<char, 64> buffer{};
  // to_chars without a precision writes the shortest text that reads back as the same double, so
  // 0.1 becomes 0.1 and not its long binary expansion.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  auto parsed =
      parse(std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())));
  // A whole float prints as "100.0" in the usual repr, so it keeps one place.
  if (parsed && parsed->scale_ == 0 && std::fabs(value) < 1e16) return parsed->round(1);
  return parsed;
}

Decimal Decimal::from_cents(std::int64_t cents) {
  return Decimal(i128(cents), 2);
}

Decimal Decimal::operator+(const Decimal& other) const {
  // The finer scale holds both operands exactly: 1.5 + 0.25 becomes 150 + 25 = 175 at scale 2.
  // Lifting an operand to that scale can itself throw.
  const int scale = std::max(scale_, other.scale_);
  return Decimal(add_checked(mul_checked(mantissa_, kPow10[scale - scale_]),
                             mul_checked(other.mantissa_, kPow10[scale - other.scale_])),
                 scale);
}

Decimal Decimal::operator-(const Decimal& other) const {
  return *this + other.negate();
}

Decimal Decimal::negate() const {
  return Decimal(-mantissa_, scale_);
}

Decimal Decimal::operator*(const Decimal& other) const {
  const int scale = scale_ + other.scale_;
  i128 product;
  if (!__builtin_mul_overflow(mantissa_, other.mantissa_, &product)) {
    if (scale > kMaxScale) {
      // The product is exact up to here, so the surplus places are rounded just once.
      return checked(scale_down(product, scale - kMaxScale, RoundingMode::HalfEven), kMaxScale);
    }
    return checked(product, scale);
  }
  // Trailing zeros carry no value: retry without them, then restore the scale when it fits.
  const Decimal a = normalized();
  const Decimal b = other.normalized();
  // Nothing was stripped, so a retry would meet the same overflow. This also ends the recursion:
  // the operands of a * b below are already normalized, so it goes one level deep.
  if (a.scale_ == scale_ && b.scale_ == other.scale_) throw std::overflow_error("Decimal overflow");
  const Decimal reduced = a * b;
  const int wanted = std::min(scale, kMaxScale);
  const auto widened = scale_up(reduced.mantissa_, wanted - reduced.scale_);
  // When the padded mantissa does not fit, the same value is returned with fewer places.
  return widened ? Decimal(*widened, wanted) : reduced;
}

Decimal Decimal::operator/(const Decimal& other) const {
  // The quotient carries the full kMaxScale places, trailing zeros included; use divide to choose
  // the scale.
  return divide(other, kMaxScale, RoundingMode::HalfEven);
}

Decimal Decimal::divide(const Decimal& divisor, int scale, RoundingMode mode) const {
  if (divisor.mantissa_ == 0) throw std::domain_error("Decimal division by zero");
  if (scale < 0 || scale > kMaxScale) throw std::invalid_argument("Decimal scale out of range");
  const bool negative = (mantissa_ < 0) != (divisor.mantissa_ < 0);
  // 1.5 / 0.25 at scale 1 has shift 1 - 1 + 2 = 2, so 15 * 100 / 25 = 60, which reads 6.0.
  const int shift = scale - scale_ + divisor.scale_;  // result mantissa = a * 10^shift / b
  u128 num = magnitude(mantissa_);
  u128 den = magnitude(divisor.mantissa_);
  u128 q = 0;
  u128 r = 0;
  if (shift >= 0) {
    // Long division, one decimal digit at a time, so a * 10^shift never has to fit.
    q = num / den;
    // In the same example 15 / 25 starts with q 0 and r 15; the first step makes 150 / 25 = 6 with
    // r 0, the second makes q 60.
    r = num % den;
    for (int i = 0; i < shift; ++i) {
      // Tested before multiplying, since unsigned arithmetic would wrap without a sign of it.
      if (r > (~u128(0)) / 10 || q > (~u128(0)) / 10) throw std::overflow_error("Decimal overflow");
      r *= 10;
      q = q * 10 + r / den;
      r %= den;
    }
  } else {
    i128 wide;
    // A negative shift enlarges the divisor instead of cutting the dividend, so the remainder
    // keeps every digit for rounding: 12.34 / 2 at scale 0 becomes 1234 / 200, q 6 and r 34.
    // std::min keeps the index inside the table.
    if (__builtin_mul_overflow(static_cast<i128>(den), kPow10[std::min(-shift, kMaxDigits)],
                               &wide) ||
        -shift > kMaxDigits) {
      return Decimal(0, scale);  // divisor far larger than twice the dividend
    }
    den = static_cast<u128>(wide);
    q = num / den;
    r = num % den;
  }
  // Both branches leave the remainder that belongs to q and den, so one rounding step serves them.
  if (rounds_away(q, r, den, mode)) ++q;
  if (q >= static_cast<u128>(kLimit)) throw std::overflow_error("Decimal overflow");
  const i128 result = static_cast<i128>(q);
  return Decimal(negative ? -result : result, scale);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  if (scale_ == other.scale_) return mantissa_ <=> other.mantissa_;
  // Settled before any scaling; from here on both numbers have the same sign.
  if (sign() != other.sign()) return sign() <=> other.sign();
  const bool mine_finer = scale_ > other.scale_;
  const Decimal& coarse = mine_finer ? other : *this;
  const Decimal& fine = mine_finer ? *this : other;
  // Only the coarser side is scaled: 1.5 against 1.49 compares 150 with 149. Zero can always be
  // lifted, so a failure below means a nonzero number.
  const auto lifted = scale_up(coarse.mantissa_, fine.scale_ - coarse.scale_);
  std::strong_ordering coarse_vs_fine = std::strong_ordering::equal;
  if (lifted) {
    coarse_vs_fine = *lifted <=> fine.mantissa_;
  } else {
    // Too large to lift: its magnitude beats anything the finer number can hold.
    coarse_vs_fine = coarse.sign() > 0 ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (!mine_finer) return coarse_vs_fine;
  // The result was taken from the coarse side; comparing 0 with it swaps less and greater.
  return 0 <=> coarse_vs_fine;
}

// Equality is by value: 1.0 equals 1.00, although to_string tells them apart.
bool Decimal::operator==(const Decimal& other) const {
  return (*this <=> other) == 0;
}

Decimal Decimal::round(int places, RoundingMode mode) const {
  if (places < 0 || places > kMaxScale) throw std::invalid_argument("Decimal places out of range");
  // More places only append zeros, so the value stays exact and mode plays no part, but the longer
  // mantissa may not fit and then throws.
  if (places >= scale_) {
    const auto lifted = scale_up(mantissa_, places - scale_);
    if (!lifted) throw std::overflow_error("Decimal overflow");
    return Decimal(*lifted, places);
  }
  // 1.25 to one place gives 1.2 with HalfEven and 1.3 with HalfUp.
  return Decimal(scale_down(mantissa_, scale_ - places, mode), places);
}

Decimal Decimal::normalized() const {
  Decimal out = *this;
  // Stops at scale 0, so 1.500 becomes 1.5 but 100 stays 100; zero loses all its places.
  while (out.scale_ > 0 && out.mantissa_ % 10 == 0) {
    out.mantissa_ /= 10;
    --out.scale_;
  }
  return out;
}

std::string Decimal::to_string() const {
  u128 mag = magnitude(mantissa_);
  std::string digits;
  // The body runs at least once, so zero still gets its digit.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag != 0);
  if (digits.size() <= static_cast<size_t>(scale_)) {
    // Pads so that one digit stands before the point: mantissa 5 at scale 2 becomes "005" and then
    // "0.05".
    digits.insert(0, static_cast<size_t>(scale_) + 1 - digits.size(), '0');
  }
  if (scale_ > 0) digits.insert(digits.size() - static_cast<size_t>(scale_), 1, '.');
  return mantissa_ < 0 ? "-" + digits : digits;
}

std::string Decimal::to_cents_string() const {
  return quantize_cents().to_string();
}

namespace {
// Compares in 128 bits before narrowing, since the cast alone would drop the high bits.
std::int64_t to_int64_checked(i128 value) {
  if (value > INT64_MAX || value < INT64_MIN) throw std::overflow_error("Decimal exceeds int64");
  return static_cast<std::int64_t>(value);
}
}  // namespace

std::int64_t Decimal::to_cents() const {
  // The mantissa is a count of cents only at scale 2, the scale from_cents uses, so this depends
  // on what quantize_cents leaves.
  return to_int64_checked(quantize_cents().mantissa_);
}

std::int64_t Decimal::to_int64() const {
  // Cuts towards zero: 1.9 gives 1 and -1.9 gives -1.
  return to_int64_checked(scale_down(mantissa_, scale_, RoundingMode::Down));
}

double Decimal::to_double() const {
  const std::string text = to_string();
  double value = 0;
  // Reading the text gives the double nearest to the exact decimal in one rounding; dividing a
  // converted mantissa by a power of ten could round twice.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) {
  return out << value.to_string();
}

}  // namespace base
