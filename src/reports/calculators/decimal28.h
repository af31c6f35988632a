#pragma once
// The calculators' number: a decimal floating-point value computed to 28 significant digits.
//
// Every +, -, x, / and power keeps its exact result when that fits in 28 digits and otherwise
// rounds it half to even, the way general decimal arithmetic defines it, so the exponent a
// result carries ("0.00" + "5" is "5.00", 1 / 4 is "0.25") and its text follow those rules.
// Values are always finite: texts such as "NaN" are recognised only so that the caller can
// refuse them. A result outside the exponent range, or a rounding to places the 28 digits
// cannot hold, throws DecimalRangeError; division by zero throws std::domain_error.

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace reports::calculators {

class DecimalRangeError : public std::range_error {
 public:
  using std::range_error::range_error;
};

enum class Rounding {
  HalfEven,  // .5 to the even neighbour
  HalfUp,    // .5 away from zero
  Ceiling,   // toward positive infinity
};

enum class ParseStatus { Ok, Invalid, NotFinite, OutOfRange };
struct ParsedDecimal;

class Decimal28 {
 public:
  static constexpr int kPrecision = 28;
  // Exact values (read from texts) may carry up to this many digits.
  static constexpr int kMaxDigits = 38;
  // Bounds of the adjusted exponent (the power of ten of the leading digit).
  static constexpr int kMaxExponent = 999999;
  static constexpr int kMinExponent = -999999;

  constexpr Decimal28() = default;
  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr Decimal28(T value)
      : coefficient_(magnitude(value)), negative_(below_zero(value)) {}
  template <std::floating_point T>
  Decimal28(T) = delete;

  // The decimal-number syntax: sign, digits with an optional point, optional exponent
  // ("-12.50", ".5", "1E+3"). Infinities and NaNs are NotFinite; more than kMaxDigits digits
  // or an exponent beyond the bounds is OutOfRange. The value is exact.
  static ParsedDecimal parse(std::string_view text);
  // Throws std::invalid_argument unless parse() gives Ok (for constants and tests).
  static Decimal28 from_text(std::string_view text);
  // A finite double through its shortest round-trip text in the usual repr form: 100.0 is
  // "100.0", 1e16 is "1e+16", 0.1 is "0.1".
  static Decimal28 from_double(double value);

  Decimal28 operator+(const Decimal28& other) const;
  Decimal28 operator-(const Decimal28& other) const;
  Decimal28 operator*(const Decimal28& other) const;
  Decimal28 operator/(const Decimal28& other) const;
  Decimal28 operator-() const;
  Decimal28& operator+=(const Decimal28& other) { return *this = *this + other; }
  Decimal28& operator-=(const Decimal28& other) { return *this = *this - other; }

  // This value to the power n, by repeated squaring at a few extra digits, then rounded once.
  Decimal28 power(std::uint32_t n) const;
  // The value with exactly `exponent` as its exponent (-2: two places), rounded with mode.
  // Throws DecimalRangeError when the result needs more than kPrecision digits.
  Decimal28 quantize(int exponent, Rounding mode) const;

  // By value: 1.0 == 1 and 0 == -0.
  bool operator==(const Decimal28& other) const { return compare(other) == 0; }
  std::strong_ordering operator<=>(const Decimal28& other) const { return compare(other) <=> 0; }

  // The scientific-string form: plain notation unless the exponent is positive or the value
  // is very small ("1E+3", "1.5E-7"), exactly the digits the value carries ("2.50", "-0.00").
  std::string to_string() const;
  // The integer part, toward zero; throws DecimalRangeError beyond int64.
  std::int64_t to_int64() const;

  bool is_zero() const { return coefficient_ == 0; }
  bool is_negative() const { return negative_; }
  int exponent() const { return exponent_; }

 private:
  using Coefficient = unsigned __int128;
  Decimal28(Coefficient coefficient, int exponent, bool negative)
      : coefficient_(coefficient), exponent_(exponent), negative_(negative) {}
  friend struct DecimalOps;

  template <std::integral T>
  static constexpr bool below_zero(T value) {
    if constexpr (std::is_signed_v<T>) return value < 0;
    return false;
  }
  template <std::integral T>
  static constexpr Coefficient magnitude(T value) {
    const auto wide = static_cast<__int128>(value);
    return static_cast<Coefficient>(below_zero(value) ? -wide : wide);
  }

  int compare(const Decimal28& other) const;

  Coefficient coefficient_ = 0;
  int exponent_ = 0;
  bool negative_ = false;
};

struct ParsedDecimal {
  ParseStatus status = ParseStatus::Invalid;
  Decimal28 value;
};

std::ostream& operator<<(std::ostream& out, const Decimal28& value);

}  // namespace reports::calculators
