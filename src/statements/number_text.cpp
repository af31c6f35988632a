#include "statements/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"

namespace statements {
namespace {

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y;
         });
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
  text = trim_text(text);
  std::string out;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') out += '-';
    ++pos;
  }
  const std::string_view word = text.substr(pos);
  if (iequals(word, "inf") || iequals(word, "infinity") || iequals(word, "nan")) {
    return out + lower_ascii(word);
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

std::string_view trim_text(std::string_view text) {
  return base::trim(text);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return out;
}

std::string without_char(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ch) out += c;
  }
  return out;
}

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

std::optional<base::Decimal> read_decimal(std::string_view text) {
  const auto value = read_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return base::Decimal::parse(*canonical_number(text));
}

}  // namespace statements
