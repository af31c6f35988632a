#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class RoundingMode {
  HalfUp,    // .5 goes away from zero
  HalfEven,  // .5 goes to the even neighbour
  Down,      // towards zero (truncate)
};

// Exact decimal number: a 128-bit integer mantissa and a scale (digits after the point).
// The scale is kept like a decimal literal keeps it, so "12.50" prints back as "12.50";
// equality and ordering compare values (12.5 == 12.50).
//
// Scale rules: + and - keep the larger scale, * adds the scales (rounded half-even to
// kMaxScale when larger), divide() takes the result scale from the caller.
// Overflow: any result whose mantissa does not fit in 38 decimal digits throws
// std::overflow_error; division by zero throws std::domain_error.
class Decimal {
 public:
  static constexpr int kMaxScale = 18;
  static constexpr int kMaxDigits = 38;

  constexpr Decimal() = default;
  // Integers convert implicitly so that `amount * 2` and `amount > 0` read naturally.
  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr Decimal(T value)
      : mantissa_(static_cast<__int128>(value)) {}
  // Floating point never converts silently: use from_double().
  template <std::floating_point T>
  Decimal(T) = delete;
  // Throws std::invalid_argument when the text is not a number (for literals and tests).
  explicit Decimal(std::string_view text);

  // "-12.5", "+3", ".5", "5.", "1e3", "1.5E-7"; surrounding ASCII spaces are tolerated.
  // NaN, infinities, empty text and garbage give nullopt, as does a number that does not fit.
  // More than kMaxScale fraction digits are rounded half-even to kMaxScale.
  static std::optional<Decimal> parse(std::string_view text);
  // Shortest text that round-trips the double (so 0.1 becomes exactly 0.1); nullopt for
  // NaN and infinities.
  static std::optional<Decimal> from_double(double value);
  static Decimal from_int(std::int64_t value) { return Decimal(value); }
  // Whole cents, e.g. from_cents(1250) == 12.50 with scale 2.
  static Decimal from_cents(std::int64_t cents);

  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  // Quotient at kMaxScale places, half-even.
  Decimal operator/(const Decimal& other) const;
  Decimal operator-() const { return negate(); }
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
  Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

  // Quotient rounded to `scale` places with `mode`.
  Decimal divide(const Decimal& divisor, int scale, RoundingMode mode = RoundingMode::HalfUp) const;

  bool operator==(const Decimal& other) const;
  std::strong_ordering operator<=>(const Decimal& other) const;

  // Two places, half-up (away from zero on .5), the money rule.
  Decimal quantize_cents() const { return round(2, RoundingMode::HalfUp); }
  // Exactly `places` digits after the point (0..kMaxScale); more places pad with zeros.
  Decimal round(int places, RoundingMode mode = RoundingMode::HalfUp) const;
  // Same value, trailing fraction zeros removed ("12.50" -> "12.5", "3.00" -> "3").
  Decimal normalized() const;

  // Plain notation with the number's own scale: "12.50", "-0.005", "1000".
  std::string to_string() const;
  // Rounded half-up to two places: "12.50".
  std::string to_cents_string() const;
  // Rounded half-up to whole cents; throws std::overflow_error beyond int64.
  std::int64_t to_cents() const;
  // Integer part (towards zero); throws std::overflow_error beyond int64.
  std::int64_t to_int64() const;
  double to_double() const;

  bool is_zero() const { return mantissa_ == 0; }
  bool is_negative() const { return mantissa_ < 0; }
  // -1, 0 or 1.
  int sign() const { return mantissa_ < 0 ? -1 : (mantissa_ > 0 ? 1 : 0); }
  Decimal abs() const { return mantissa_ < 0 ? negate() : *this; }
  Decimal negate() const;
  int scale() const { return scale_; }

 private:
  constexpr Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
  static Decimal checked(__int128 mantissa, int scale);

  __int128 mantissa_ = 0;
  int scale_ = 0;
};

// For test output and logs.
std::ostream& operator<<(std::ostream& out, const Decimal& value);

}  // namespace base
