/*
 * Turns amounts, sizes and months into the text that pages show. format_money places the symbol
 * and sign around format_number, which rounds first and then groups the digits. The symbol is
 * worked out once per request from the signed-in user and kept in the request's scratch, where
 * handlers and the template value both find it. Month text that is not a number ends as an empty
 * name or 0 days, not as an exception.
 */
#include "core/pages/filters.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/plural.h"
#include "core/records/user.h"
#include "core/signin/login_manager.h"
#include "web/request.h"
#include "web/templates.h"

namespace core {
namespace {

// Inserts commas into the integer part of an already rounded "-1234567.89" text.
std::string group_thousands(const std::string& plain) {
  // The sign is set aside so that it does not count as a digit: "-123456" would otherwise become
  // "-,123,456".
  const bool negative = !plain.empty() && plain.front() == '-';
  const std::string digits = negative ? plain.substr(1) : plain;
  const auto dot = digits.find('.');
  const std::string whole = digits.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : digits.substr(dot);
  std::string grouped;
  grouped.reserve(whole.size() + whole.size() / 3 + fraction.size() + 1);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // A comma goes wherever a multiple of three digits is left: "1234567" gets one before index 1
    // and index 4, giving "1,234,567".
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(whole[i]);
  }
  return (negative ? "-" : "") + grouped + fraction;
}

// Spaces at either end are allowed, but the rest must be one whole number that fits an int: "3x",
// "+3" and empty text give nullopt.
std::optional<int> parse_int(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string format_number(const base::Decimal& value) {
  return group_thousands(value.round(2, base::RoundingMode::HalfEven).to_cents_string());
}

std::string format_number(double value) {
  if (!std::isfinite(value)) return std::to_string(value);
  // printf rounds the exact binary value half to even, which is the rule for floating figures.
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.2f", value);
  std::string text = buffer.data();
  // A small negative such as -0.001 prints as "-0.00", so the sign is dropped here.
  if (text == "-0.00") text = "0.00";
  return group_thousands(text);
}

std::string currency_symbol(std::string_view code) {
  if (code == "EUR") return "€";
  if (code == "GBP") return "£";
  return "$";
}

std::string format_money(const base::Decimal& value, std::string_view symbol, MinusSign minus) {
  if (minus == MinusSign::AfterSymbol) return std::string(symbol) + format_number(value);
  // The sign is read from the rounded amount, and format_number then has nothing left to round.
  const base::Decimal cents = value.quantize_cents();
  return (cents.is_negative() ? "-" : "") + std::string(symbol) + format_number(cents.abs());
}

std::string format_money(double value, std::string_view symbol, MinusSign minus) {
  if (minus == MinusSign::AfterSymbol) return std::string(symbol) + format_number(value);
  // Formatted without its sign so the minus can go before the symbol; -0.001 gives "0.00" here and
  // so gets no minus.
  const std::string number = format_number(value < 0 ? -value : value);
  return (value < 0 && number != "0.00" ? "-" : "") + std::string(symbol) + number;
}

MoneyFormat money_format(const LoginManager& login, web::Request& request) {
  static constexpr const char* kKey = "_currency_symbol";
  // The entry must hold a std::string, since any_cast throws on any other type, a const char*
  // included.
  if (const auto found = request.scratch.find(kKey); found != request.scratch.end()) {
    return MoneyFormat(std::any_cast<std::string>(found->second));
  }
  const User* user = login.current_user(request);
  std::string symbol = currency_symbol(user ? user->currency_preference : "");
  // Kept even when nobody is signed in, so a later change of user or preference within the same
  // request does not alter the symbol.
  request.scratch[kKey] = symbol;
  return MoneyFormat(std::move(symbol));
}

void install_currency_page_value(web::Templates& templates, const LoginManager& login) {
  // The lambda holds `login` by reference, so it must outlive the templates. Without a request the
  // symbol is "$".
  templates.add_lazy_value("currency_symbol", [&login](web::Request* request) -> nlohmann::json {
    return request ? money_format(login, *request).symbol() : std::string("$");
  });
}

std::string format_size(std::uint64_t bytes) {
  static constexpr std::array<const char*, 3> kUnits = {"KB", "MB", "GB"};
  if (bytes < 1024) return base::count_of(static_cast<std::int64_t>(bytes), "byte");
  // Counting starts at KB and stops at GB: 1536 bytes is "1.5 KB", while 2048 GB stays "2048.0
  // GB".
  double size = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // 1023.96 KB would round to "1024.0 KB": it reads as the next unit.
  while (unit + 1 < kUnits.size() && size >= 1023.95) {
    size /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
  return text;
}

std::string month_name(int month) {
  static constexpr std::array<const char*, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  if (month < 1 || month > 12) return "";
  return kNames[static_cast<std::size_t>(month - 1)];
}

std::string month_name(std::string_view month) {
  const auto number = parse_int(month);
  return number ? month_name(*number) : "";
}

int get_days_in_month(int year, int month) {
  // Checked before the cast, which would turn -1 into a huge unsigned month.
  if (month < 1 || month > 12) return 0;
  return base::days_in_month(year, static_cast<unsigned>(month));
}

int get_days_in_month(std::string_view year, std::string_view month) {
  const auto y = parse_int(year);
  const auto m = parse_int(month);
  if (!y || !m) return 0;
  return get_days_in_month(*y, *m);
}

}  // namespace core
