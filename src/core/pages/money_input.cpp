#include "core/pages/money_input.h"

#include <array>

#include "base/number_text.h"
#include "base/text.h"

namespace core {
namespace {

bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

std::string without(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ch) out += c;
  }
  return out;
}

// Digits before a decimal comma: plain, or grouped in threes by dots ("1.234.567").
bool is_integer_part(std::string_view text) {
  std::size_t group = 0;
  bool dotted = false;
  for (const char ch : text) {
    if (ch == '.') {
      if (group == 0 || (dotted && group != 3) || (!dotted && group > 3)) return false;
      dotted = true;
      group = 0;
    } else if (is_digit(ch)) {
      ++group;
    } else {
      return false;
    }
  }
  return !dotted || group == 3;
}

// The number of digits after a decimal comma: 1 or 2 when the text is digits (dots only
// as thousands groups), one comma and one or two digits; else 0. A thousands group always
// has three digits, so "12,5" and "-1.234,5" are decimal commas and "1,234" is not.
std::size_t decimal_comma_digits(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return 0;
  const std::size_t digits = text.size() - comma - 1;
  if (digits < 1 || digits > 2 || !is_integer_part(text.substr(0, comma))) return 0;
  for (std::size_t i = comma + 1; i < text.size(); ++i) {
    if (!is_digit(text[i])) return 0;
  }
  return digits;
}

constexpr std::array<std::string_view, 3> kCurrencySigns = {"$", "\xE2\x82\xAC", "\xC2\xA3"};

// Blanks that group thousands: the space, the no-break space and the narrow one.
constexpr std::array<std::string_view, 3> kGroupBlanks = {" ", "\xC2\xA0", "\xE2\x80\xAF"};

// `text` without any of the currency signs, and without group blanks when asked.
std::string remove_currency(std::string_view text, bool and_blanks) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    std::size_t dropped = 0;
    for (const auto sign : kCurrencySigns) {
      if (rest.starts_with(sign)) dropped = sign.size();
    }
    for (const auto blank : kGroupBlanks) {
      if (and_blanks && rest.starts_with(blank)) dropped = blank.size();
    }
    if (dropped == 0) out += text[pos++];
    pos += dropped;
  }
  return out;
}

// U+2212, the minus of typeset statements.
constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";

// `affix` removed from either end of `text`; true when it stood there.
bool drop_affix(std::string_view& text, std::string_view affix) {
  if (text.starts_with(affix)) {
    text.remove_prefix(affix.size());
    return true;
  }
  if (text.ends_with(affix)) {
    text.remove_suffix(affix.size());
    return true;
  }
  return false;
}

bool drop_currency_sign(std::string_view& text) {
  for (const auto sign : kCurrencySigns) {
    if (drop_affix(text, sign)) return true;
  }
  return false;
}

// Strips signs and currency signs, and the blanks beside them, from both ends, noting a
// minus: what is left is read for its separators alone, so "+50,00", "50,00-" and
// "+ £1,100.00" read like "50,00" and "1,100.00".
std::string_view strip_signs(std::string_view text, bool& negative) {
  for (;;) {
    text = base::trim(text);
    if (text.starts_with('-') || text.ends_with('-')) negative = true;
    if (text.starts_with('-') || text.starts_with('+')) {
      text.remove_prefix(1);
    } else if (text.ends_with('-') || text.ends_with('+')) {
      text.remove_suffix(1);
    } else if (drop_affix(text, kUnicodeMinus)) {
      negative = true;
    } else if (!drop_currency_sign(text)) {
      return text;
    }
  }
}

// Every comma sits between a digit and exactly three digits ("1,234,567.89").
bool commas_group_thousands(std::string_view text) {
  for (auto comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',', comma + 1)) {
    if (comma == 0 || !is_digit(text[comma - 1]) || text.size() < comma + 4) return false;
    for (std::size_t i = comma + 1; i <= comma + 3; ++i) {
      if (!is_digit(text[i])) return false;
    }
    if (text.size() > comma + 4 && is_digit(text[comma + 4])) return false;
  }
  return true;
}

// The digits of a typed amount without its sign or parentheses.
std::string_view unsigned_part(std::string_view text) {
  while (!text.empty() && (text.front() == '-' || text.front() == '+' || text.front() == '(')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ')') text.remove_suffix(1);
  return text;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

bool amount_in_range(const base::Decimal& amount) {
  return amount.abs() <= base::Decimal::from_cents(MAX_AMOUNT_CENTS);
}

base::Decimal clamp_to_amount_range(const base::Decimal& amount) {
  if (amount_in_range(amount)) return amount;
  const auto bound = base::Decimal::from_cents(MAX_AMOUNT_CENTS);
  return amount.is_negative() ? -bound : bound;
}

std::optional<base::Decimal> read_amount_text(std::string_view cell) {
  std::string_view text = base::trim(cell);
  bool negative = false;
  if (text.size() >= 2 && text.starts_with('(') && text.ends_with(')')) {
    negative = true;
    text = text.substr(1, text.size() - 2);
  }
  text = strip_signs(text, negative);
  // Blanks inside the figure group thousands ("1 234,56"); they never split a number.
  std::string rest = remove_currency(text, true);
  if (decimal_comma_digits(rest) > 0) {
    std::erase(rest, '.');
    rest[rest.find(',')] = '.';
  } else if (commas_group_thousands(rest)) {
    std::erase(rest, ',');
  } else {
    return std::nullopt;  // a comma that is neither a decimal comma nor a thousands mark
  }
  const auto value = base::read_decimal(rest);
  if (!value) return std::nullopt;
  // A second minus sign never turns the amount positive again.
  return negative ? -value->abs() : *value;
}

MoneyInput read_money_input(std::string_view typed) {
  // Signs go first, so "€12,50" reads as a decimal comma.
  const std::string text = remove_currency(without(base::trim(typed), ' '), false);
  if (text.empty()) return {std::nullopt, "Enter an amount."};
  const std::string_view digits = unsigned_part(text);
  const auto value = read_amount_text(text);
  // A typed decimal comma has two digits: "12,5" is more likely a slip than 12.50.
  if (!value || decimal_comma_digits(digits) == 1) {
    return {std::nullopt,
            quoted(base::trim(typed)) + " is not an amount. Type it like 1,234.56 or -12.50."};
  }
  const auto cents = value->quantize_cents();
  if (!amount_in_range(cents)) return {std::nullopt, std::string(AMOUNT_RANGE_ERROR)};
  return {cents, {}};
}

}  // namespace core
