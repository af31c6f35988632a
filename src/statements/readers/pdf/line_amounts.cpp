#include "statements/readers/pdf/line_amounts.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/number_text.h"
#include "statements/readers/pdf/patterns.h"

namespace statements {
namespace {

namespace pt = patterns;

constexpr std::string_view kUnicodeMinus = "\u2212";
// "$" may follow a code of capitals ("S$22.00", "US$5.00").
constexpr std::array<std::string_view, 4> kCurrencySigns = {"$", "\u00a3", "\u20ac", "\u00a5"};
constexpr std::size_t kLongestCurrencyCode = 3;

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_letter(char c) {
  return is_upper(c) || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Where the currency sign before position `at` starts; `at` when there is none.
std::size_t currency_start(std::string_view line, std::size_t at) {
  for (const std::string_view sign : kCurrencySigns) {
    if (!line.substr(0, at).ends_with(sign)) continue;
    const std::size_t start = at - sign.size();
    if (sign != "$") return start;
    std::size_t code = 0;
    while (code < kLongestCurrencyCode && code < start && is_upper(line[start - code - 1])) ++code;
    const std::size_t with_code = start - code;
    return with_code == 0 || !is_letter(line[with_code - 1]) ? with_code : start;
  }
  return at;
}

struct Sign {
  std::size_t start;
  bool negative;
};

// A sign right before position `at`, apart from the word before it.
std::optional<Sign> sign_before(std::string_view line, std::size_t at) {
  for (const std::string_view sign :
       {std::string_view("-"), kUnicodeMinus, std::string_view("+")}) {
    if (!line.substr(0, at).ends_with(sign)) continue;
    const std::size_t start = at - sign.size();
    if (start == 0 || pt::is_space(line[start - 1]) || line[start - 1] == '(') {
      return Sign{start, sign != "+"};
    }
  }
  return std::nullopt;
}

// A minus printed right after the figure, "42.10-", as some statements sign their debits.
bool trailing_minus(std::string_view line, std::size_t end) {
  return end < line.size() && line[end] == '-' &&
         (end + 1 == line.size() || pt::is_space(line[end + 1]));
}

bool is_figure_char(char c) {
  return is_digit(c) || c == ',' || c == '.' || c == ')' || c == '-' || c == '/';
}

// "S$22,800", "-$5": a figure behind a currency sign.
bool is_currency_figure(std::string_view token) {
  for (const std::string_view sign : kCurrencySigns) {
    const std::size_t at = token.find(sign);
    if (at == std::string_view::npos) continue;
    std::string_view code = token.substr(0, at);
    if (code.starts_with(kUnicodeMinus)) code.remove_prefix(kUnicodeMinus.size());
    while (!code.empty() && (code.front() == '-' || code.front() == '+' || code.front() == '(')) {
      code.remove_prefix(1);
    }
    const std::string_view figure = token.substr(at + sign.size());
    if (code.size() <= kLongestCurrencyCode && std::all_of(code.begin(), code.end(), is_upper) &&
        std::all_of(figure.begin(), figure.end(), is_figure_char)) {
      return true;
    }
  }
  return false;
}

bool is_descriptive_word(std::string_view token) {
  if (token.empty() || token == kUnicodeMinus || is_currency_figure(token)) return false;
  const bool wordlike = std::any_of(token.begin(), token.end(), [](char c) {
    return is_letter(c) || static_cast<unsigned char>(c) >= 0x80;
  });
  return wordlike || std::all_of(token.begin(), token.end(), is_digit);
}

}  // namespace

std::optional<base::Decimal> LineAmount::magnitude() const {
  // The program's one amount reader: "1,234.56", and the Indian "1,23,456.78".
  const auto read = base::read_amount(figure, {'.'});
  if (!read) return std::nullopt;
  return read->value;
}

std::optional<base::Decimal> LineAmount::value() const {
  const auto read = magnitude();
  if (!read || !negative) return read;
  return -*read;
}

std::vector<LineAmount> line_amounts(std::string_view line) {
  // "1,234.56", and "1.234,56" as the statements of the decimal comma print it.
  static const pt::Pattern kFigures[] = {
      {pt::digits_or_commas(1), pt::literal('.'), pt::digits(2, 2)},
      {pt::one_of("0123456789.", 1, pt::kMany), pt::literal(','), pt::digits(2, 2)}};
  std::vector<pt::Match> figures;
  for (const pt::Pattern& figure : kFigures) {
    for (const pt::Match& m : figure.find_all(line)) {
      // Part of a longer figure ("23.99" of "23.990", "1,23" of "1,234.56") is none.
      if (m.end == line.size() || !is_digit(line[m.end])) figures.push_back(m);
    }
  }
  std::sort(figures.begin(), figures.end(),
            [](const pt::Match& a, const pt::Match& b) { return a.begin < b.begin; });
  std::vector<LineAmount> amounts;
  for (const pt::Match& m : figures) {
    if (!amounts.empty() && m.begin < amounts.back().end) continue;
    LineAmount amount{currency_start(line, m.begin), m.end, m.text};
    if (const auto sign = sign_before(line, amount.begin)) {
      amount.begin = sign->start;
      amount.negative = sign->negative;
    } else if (trailing_minus(line, m.end)) {
      amount.end = m.end + 1;
      amount.negative = true;
    }
    amounts.push_back(amount);
  }
  return amounts;
}

bool has_descriptive_word(std::string_view description) {
  std::size_t start = 0;
  while (start < description.size()) {
    std::size_t end = description.find(' ', start);
    if (end == std::string_view::npos) end = description.size();
    if (is_descriptive_word(description.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace statements
