#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/text.h"

namespace base {
namespace {

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// `word` equals the lower-case `lower` in any letter case.
bool iequals(std::string_view word, std::string_view lower) {
  return word.size() == lower.size() &&
         std::equal(word.begin(), word.end(), lower.begin(),
                    [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y; });
}

// Digits with single underscores between them; advances `pos`; the count of digits.
int scan_digits(std::string_view text, std::size_t& pos, std::string& out) {
  int digits = 0;
  while (pos < text.size()) {
    if (is_digit(text[pos])) {
      out += text[pos++];
      ++digits;
    } else if (text[pos] == '_' && digits > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return digits;
}

// Checks the number grammar and gives the text in the form from_chars and
// Decimal::parse both take (no underscores, no leading plus); none when it is no number.
std::optional<std::string> canonical_number(std::string_view text) {
  text = trim(text);
  std::string out;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') out += '-';
    ++pos;
  }
  const std::string_view word = text.substr(pos);
  for (const std::string_view special : {"inf", "infinity", "nan"}) {
    if (iequals(word, special)) return out + std::string(special);
  }
  int digits = scan_digits(text, pos, out);
  if (pos < text.size() && text[pos] == '.') {
    out += text[pos++];
    digits += scan_digits(text, pos, out);
  }
  if (digits == 0) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    out += 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out += text[pos++];
    if (scan_digits(text, pos, out) == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> read_float(std::string_view text) {
  const auto canonical = canonical_number(text);
  if (!canonical) return std::nullopt;
  const std::string& number = *canonical;
  const bool negative = number.starts_with('-');
  const std::string_view magnitude = std::string_view(number).substr(negative ? 1 : 0);
  double value = 0.0;
  if (magnitude.starts_with("inf")) {
    value = std::numeric_limits<double>::infinity();
  } else if (magnitude == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else {
    const auto [end, error] = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(),
                                              value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
      // Too large becomes an infinity, too small a zero, as float conversion does.
      const bool tiny = magnitude.find("e-") != std::string_view::npos ||
                        magnitude.starts_with("0.") || magnitude.starts_with('.');
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != magnitude.data() + magnitude.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

std::optional<Decimal> read_decimal(std::string_view text) {
  const auto value = read_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return Decimal::parse(*canonical_number(text));
}

}  // namespace base
