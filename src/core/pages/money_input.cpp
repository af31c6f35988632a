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

// `^[\d.]*,\d{2}$`: digits and dots, one comma, exactly two digits.
bool is_decimal_comma_form(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos || text.size() - comma != 3) return false;
  for (std::size_t i = 0; i < comma; ++i) {
    if (!(is_digit(text[i]) || text[i] == '.')) return false;
  }
  return is_digit(text[comma + 1]) && is_digit(text[comma + 2]);
}

constexpr std::array<std::string_view, 3> kCurrencySigns = {"$", "\xE2\x82\xAC", "\xC2\xA3"};

// `text` without any of the currency signs, and without commas and blanks when asked.
std::string remove_currency(std::string_view text, bool and_separators) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    if (and_separators && (rest.front() == ',' || rest.front() == ' ')) {
      ++pos;
      continue;
    }
    bool dropped = false;
    for (const auto sign : kCurrencySigns) {
      if (rest.starts_with(sign)) {
        pos += sign.size();
        dropped = true;
        break;
      }
    }
    if (!dropped) out += text[pos++];
  }
  return out;
}

bool drop_currency_sign(std::string_view& text) {
  for (const auto sign : kCurrencySigns) {
    if (text.starts_with(sign)) {
      text.remove_prefix(sign.size());
      return true;
    }
    if (text.ends_with(sign)) {
      text.remove_suffix(sign.size());
      return true;
    }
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
  std::string rest;
  if (is_decimal_comma_form(text)) {
    rest = without(text, '.');
    rest[rest.find(',')] = '.';
  } else {
    rest = std::string(base::trim(remove_currency(text, true)));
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
  if (!value || (!is_decimal_comma_form(digits) && !commas_group_thousands(digits))) {
    return {std::nullopt,
            quoted(base::trim(typed)) + " is not an amount. Type it like 1,234.56 or -12.50."};
  }
  const auto cents = value->quantize_cents();
  if (!amount_in_range(cents)) return {std::nullopt, std::string(AMOUNT_RANGE_ERROR)};
  return {cents, {}};
}

}  // namespace core
